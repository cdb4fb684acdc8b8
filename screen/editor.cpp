// The line input editor. Its settings (Edit) and LastEditKey outlive a call; everything else is
// the editing state of one call: the working copy of the text, the cursor position pos in the
// field (1-based, 1..width, never beyond one past the text), the insert flag, the first-key
// flag, and the caller's cursor to put back. Field positions are screen columns column ..
// column + width - 1 of one row.
#include "screen/editor.h"

#include <algorithm>

#include "platform/keycodes.h"
#include "screen/boxes.h"
#include "screen/cursor.h"
#include "screen/direct.h"
#include "screen/video.h"

EditSettings Edit = {};
KeyCode LastEditKey = 0;

namespace {

constexpr std::uint8_t DefaultPadChar = 176;  // light shade
constexpr KeyCode KeyIgnoredFirst = 128;
constexpr KeyCode KeyIgnoredLast = 129;
constexpr int MaxEditText = 80;  // the text and the label are cut to this
constexpr int LastColumn = 80;
constexpr int LastFieldRow = 25;  // the field's own row check is against a 25-row screen
constexpr std::uint8_t DefaultRow = 2;
constexpr std::uint8_t DefaultColumn = 2;
constexpr char TopLabelMark = '^';
constexpr char BottomLabelMark = '_';

enum class LabelPlace { Left, Top, Bottom };

// The state of one edit.
struct EditState {
    std::uint8_t column;  // the field's first column
    std::uint8_t row;     // the field's row
    int width;            // character positions of the field
    ColorAttr fieldAttr;  // the text's colours
    std::string work;     // the working copy of the text
    int pos;              // cursor position in the field, 1-based
    bool insert;          // insert mode (else overwrite)
    bool firstKey;        // no key has been handled yet
};

int Length(const std::string& text) {
    return static_cast<int>(text.size());
}
std::size_t Index(int pos) {
    return static_cast<std::size_t>(pos - 1);
}
char PadChar() {
    return Edit.padChar;
}

// The characters that may start by emptying the text: "+", "-", ".", the digits, "\", and the
// letters but N and Y, which are answers rather than the start of a name.
bool IsNameChar(KeyCode k) {
    return k == '+' || k == '-' || k == '.' || k == '\\' || (k >= '0' && k <= '9') ||
           (k >= 'A' && k <= 'M') || (k >= 'O' && k <= 'X') || k == 'Z';
}

bool IsAnswerChar(KeyCode k) {
    return k == 'N' || k == 'Y';
}

void MoveToPos(const EditState& s) {
    MoveCursor(static_cast<std::uint8_t>(s.column + s.pos - 1), s.row);
}

// The field: pad characters in their colours across the width, the text over them, and the
// cursor on pos.
void Redraw(const EditState& s) {
    PutText(s.column, s.row, MakeAttr(Edit.padFg, Edit.padBg), PadText(s.work, s.width, PadChar()));
    PutText(s.column, s.row, s.fieldAttr, s.work);
    MoveToPos(s);
}

// Inserts or overwrites at pos and moves on, never beyond the field's last position; a full
// field in insert mode drops the character, and so does a field of width 0 in either mode.
void PutChar(EditState& s, char c) {
    if (s.insert) {
        if (Length(s.work) < s.width) {
            s.work.insert(Index(s.pos), 1, c);
            if (s.pos < s.width) ++s.pos;
        }
    } else {
        if (s.pos <= Length(s.work)) {
            s.work[Index(s.pos)] = c;
        } else if (Length(s.work) < s.width) {
            s.work.push_back(c);
        }
        if (s.pos < s.width) ++s.pos;
    }
    Redraw(s);
}

void ShowInsertShape(bool insert) {
    if (insert) {
        CursorHalfBlock();
    } else {
        CursorUnderline();
    }
}

// Acts on one key; true when it ends the edit (the text then holds the result).
bool HandleKey(EditState& s, KeyCode k, std::string& text) {
    int length = Length(s.work);
    if (Edit.terminators[k]) {
        text = s.work;
        return true;
    }
    if (k == KeyRight || k == KeyAlsoRight) {
        if (s.pos < s.width && s.pos <= length) {
            ++s.pos;
            MoveToPos(s);
        }
    } else if (k == KeyLeft || k == KeyAlsoLeft) {
        if (s.pos > 1) {
            --s.pos;
            MoveToPos(s);
        }
    } else if (k == KeyHome) {
        s.pos = 1;
        MoveToPos(s);
    } else if (k == KeyEnd) {
        if (s.pos < s.width) s.pos = length < s.width ? length + 1 : s.width;
        MoveToPos(s);
    } else if (k == KeyIns) {
        s.insert = !s.insert;
        ShowInsertShape(s.insert);
    } else if (k == KeyDel) {
        if (s.pos <= length) s.work.erase(Index(s.pos), 1);
        Redraw(s);
    } else if (k == KeyBackspace) {
        if (s.pos > 1) {
            --s.pos;
            s.work.erase(Index(s.pos), 1);
        }
        Redraw(s);
    } else if (k == KeyAltD) {
        s.work.clear();
        s.pos = 1;
        Redraw(s);
    } else if (k == KeyEsc) {
        if (Edit.escAllowed) return true;
        ErrorBeep();
    } else if (IsNameChar(k)) {
        if (s.firstKey && Edit.clearOnFirstKey) {
            s.work.clear();
            s.pos = 1;
            Redraw(s);
        }
        PutChar(s, static_cast<char>(k));
    } else if (IsAnswerChar(k)) {
        PutChar(s, static_cast<char>(k));
    } else if (k != KeyIgnoredFirst && k != KeyIgnoredLast) {
        ErrorBeep();
    }
    return false;
}

// Draws the box and the label and moves column and row to the field's place. A span beyond 80
// columns is not supported; it still never writes outside the grid.
void PlaceLabel(std::uint8_t& column, std::uint8_t& row, std::uint8_t style, std::string label,
                std::uint8_t width) {
    bool boxed = style > 0;
    auto checkedRow = static_cast<std::uint8_t>(boxed ? row - 1 : row);
    if (checkedRow < 1 || checkedRow > ScreenRows) row = DefaultRow;
    if (column == 0) column = DefaultColumn;

    LabelPlace place = LabelPlace::Left;
    if (Length(label) > 1 && boxed && label[0] == TopLabelMark) {
        place = LabelPlace::Top;
    } else if (Length(label) > 1 && boxed && label[0] == BottomLabelMark) {
        place = LabelPlace::Bottom;
    }
    if (place != LabelPlace::Left) label.erase(0, 1);
    int n = Length(label);

    int span = place == LabelPlace::Left ? width + n + 1 : std::max(n, static_cast<int>(width)) + 1;
    if (column + span - 1 > LastColumn) column = static_cast<std::uint8_t>(LastColumn + 1 - span);

    if (boxed) {
        FillBox(column, static_cast<std::int16_t>(row - 1),
                static_cast<std::int16_t>(column + span), static_cast<std::int16_t>(row + 1),
                Edit.boxFg, Edit.boxBg, style);
    }
    if (n > 0) {
        ColorAttr attr = MakeAttr(Edit.labelFg, Edit.labelBg);
        switch (place) {
            case LabelPlace::Left:
                PutText(boxed ? static_cast<std::uint8_t>(column + 1) : column, row, attr, label);
                break;
            case LabelPlace::Top:
                PutText(static_cast<std::uint8_t>(column + 1), static_cast<std::uint8_t>(row - 1),
                        attr, label);
                break;
            case LabelPlace::Bottom:
                PutText(static_cast<std::uint8_t>(column + span - n),
                        static_cast<std::uint8_t>(row + 1), attr, label);
                break;
        }
    }
    if (place != LabelPlace::Left) {
        column = static_cast<std::uint8_t>(column + 1);
    } else {
        column = static_cast<std::uint8_t>(column + n + (boxed ? 1 : 0));
    }
}

// The editing loop in the field colours fg on bg; at the end the field shows the result (or,
// after Esc, the text as it came in) padded to the width, and the caller's cursor is back.
void EditField(std::uint8_t column, std::uint8_t row, std::uint8_t width, std::uint8_t fg,
               std::uint8_t bg, std::string& text) {
    EditState s{};
    s.work = text.substr(0, width);  // cut before the width is fitted to the screen
    s.width = width;
    if (column < 1 || column > LastColumn) column = 1;
    if (column + s.width - 1 > LastColumn) s.width = LastColumn + 1 - column;
    if (row < 1 || row > LastFieldRow) row = 1;
    s.column = column;
    s.row = row;
    s.fieldAttr = MakeAttr(fg, bg);
    // Without EditStartAtFirst the cursor starts after the text, or on the last position of a
    // full field; never before position 1, even in a field of width 0.
    s.pos = Edit.startAtFirst ? 1 : std::max(1, std::min(Length(s.work) + 1, s.width));
    s.insert = Edit.insertDefault;

    std::uint8_t savedColumn = 0;
    std::uint8_t savedRow = 0;
    std::uint8_t savedStart = 0;
    std::uint8_t savedEnd = 0;
    ReadCursor(savedColumn, savedRow, savedStart, savedEnd);
    ShowInsertShape(s.insert);
    Redraw(s);
    s.firstKey = true;

    KeyCode k = 0;
    for (;;) {
        k = UpperKey(GetKey());
        bool done = HandleKey(s, k, text);
        s.firstKey = false;
        if (done) break;
    }

    LastEditKey = k;
    PutText(s.column, s.row, s.fieldAttr, PadText(text, s.width, PadChar()));
    MoveCursor(savedColumn, savedRow);
    SetCursorShape(savedStart, savedEnd);
}

}  // namespace

// The defaults of every editor setting; the label colours depend on the adapter kind.
void SetEditDefaults() {
    Edit = EditSettings{};
    Edit.padChar = static_cast<char>(DefaultPadChar);
    Edit.escAllowed = true;
    Edit.insertDefault = false;
    Edit.startAtFirst = true;
    Edit.clearOnFirstKey = true;
    Edit.terminators[KeyEnter] = true;
    Edit.terminators[KeyDown] = true;
    Edit.fieldFg = 15;
    Edit.fieldBg = 0;
    Edit.padFg = 2;
    Edit.padBg = 0;
    Edit.labelFg = 15;
    Edit.labelBg = IsColorScreen() ? 1 : 0;
    Edit.boxFg = 15;
    Edit.boxBg = 0;
    BeepOnError = false;
}

// Edits the text in a field at (column, row) with an optional label and box. The text is upper-
// cased and cut to 80 characters first, and stays so even when the edit is abandoned with Esc.
void EditLine(std::uint8_t column, std::uint8_t row, std::uint8_t width, const std::string& label,
              std::uint8_t style, std::string& text) {
    std::string shortLabel = label.substr(0, MaxEditText);
    text = UpperText(text).substr(0, MaxEditText);
    PlaceLabel(column, row, style, shortLabel, width);
    EditField(column, row, width, Edit.fieldFg, Edit.fieldBg, text);
}
