// The line editor target. The input gives, byte by byte: the column, the row, the width and the
// box style of the edit; a settings byte (bit 0 insert mode at the start, bit 1 the cursor
// starting after the text, bit 2 no emptying on the first key, bit 3 Esc refused); the length
// of a label and the label; the length of a pre-filled text and the text. Every byte after that
// is a keystroke, a 0 with the byte behind it an extended key. Bytes missing at the end read as
// 0. When the keys are used up every further wait is answered with Enter, so the edit ends.
//
// After the edit the target checks what must hold for any arguments and keys: the key that
// ended the edit, the text it leaves (Esc: the text as it came, upper-cased and cut to 80;
// otherwise no longer than 80 or the field, and made only of what the editor accepts and what
// the text held), the caller's cursor given back, and no cell written below row 25.
#include <string>

#include "fuzz/harness.h"
#include "fuzz/targets.h"
#include "platform/console.h"
#include "platform/headless.h"
#include "screen/direct.h"
#include "screen/editor.h"
#include "screen/windows.h"

namespace {

constexpr int LastScreenRow = 25;
constexpr std::size_t MaxEditText = 80;
constexpr Cell UnusedCell = {0xFE, 0x5A};  // put below row 25, where nothing may write
// Characters the editor puts into the text when typed.
constexpr char EditorChars[] = "+-.0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ\\";
constexpr std::uint8_t InsertAtStart = 1;
constexpr std::uint8_t StartAfterText = 2;
constexpr std::uint8_t KeepOnFirstKey = 4;
constexpr std::uint8_t RefuseEsc = 8;

// Reads the input front to back; 0 for every byte past its end.
struct InputReader {
    const std::uint8_t* data;  // the input
    std::size_t size;          // its length
    std::size_t at;            // the next byte to read

    std::uint8_t Byte() { return at < size ? data[at++] : 0; }
    std::string Text() {
        std::size_t length = Byte();
        std::string text;
        while (text.size() < length && at < size) text += static_cast<char>(data[at++]);
        return text;
    }
    bool Done() const { return at >= size; }
};

struct CursorState {
    std::uint8_t column, row, start, end;  // the console's cursor, as the BIOS holds it
    bool operator==(const CursorState&) const = default;
};

CursorState CursorNow() {
    return {Console.cursorColumn, Console.cursorRow, Console.cursorStart, Console.cursorEnd};
}

void MarkUnusedRows() {
    for (int i = LastScreenRow * GridColumns; i < GridMaxRows * GridColumns; ++i) {
        Console.grid[i] = UnusedCell;
    }
}

bool UnusedRowsUntouched() {
    for (int i = LastScreenRow * GridColumns; i < GridMaxRows * GridColumns; ++i) {
        if (Console.grid[i].ch != UnusedCell.ch || Console.grid[i].attr != UnusedCell.attr) {
            return false;
        }
    }
    return true;
}

void CheckResult(const std::string& before, const std::string& text, std::uint8_t width) {
    std::string entered = UpperText(before).substr(0, MaxEditText);
    if (LastEditKey == KeyEsc) {
        FuzzCheck(Edit.escAllowed, "Esc ended an edit that refuses it");
        FuzzCheck(text == entered, "Esc did not leave the text as it came in");
        return;
    }
    FuzzCheck(LastEditKey == KeyEnter || LastEditKey == KeyDown,
              "the edit ended on a key that is no terminator");
    FuzzCheck(text.size() <= MaxEditText && text.size() <= width,
              "the text is longer than 80 or the field");
    for (char c : text) {
        bool typed = std::string_view(EditorChars).find(c) != std::string_view::npos;
        FuzzCheck(typed || entered.find(c) != std::string::npos,
                  "the text holds a character that was neither typed nor in it");
    }
}

}  // namespace

int FuzzLineEditor(const std::uint8_t* data, std::size_t size) {
    BeginRun();
    InputReader input{data, size, 0};
    std::uint8_t column = input.Byte();
    std::uint8_t row = input.Byte();
    std::uint8_t width = input.Byte();
    std::uint8_t style = input.Byte();
    std::uint8_t settings = input.Byte();
    std::string label = input.Text();
    std::string before = input.Text();
    while (!input.Done()) {
        std::uint8_t ch = input.Byte();
        HeadlessPushKey(ch, ch == 0 ? input.Byte() : 0);
    }

    SetTextMode(3);
    SetEditDefaults();
    Edit.insertDefault = (settings & InsertAtStart) != 0;
    Edit.startAtFirst = (settings & StartAfterText) == 0;
    Edit.clearOnFirstKey = (settings & KeepOnFirstKey) == 0;
    Edit.escAllowed = (settings & RefuseEsc) == 0;
    MarkUnusedRows();
    CursorState cursor = CursorNow();

    std::string text = before;
    EditLine(column, row, width, label, style, text);

    FuzzCheck(!ConsoleGone(), "a key wait went unanswered");
    CheckResult(before, text, width);
    FuzzCheck(CursorNow() == cursor, "the caller's cursor was not given back");
    FuzzCheck(UnusedRowsUntouched(), "a cell below row 25 was written");
    FuzzCheck(WindowDepth() == 0, "the edit left a window open");
    EndRun(true);
    return 0;
}
