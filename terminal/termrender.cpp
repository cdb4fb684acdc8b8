// Rendering the grid (see termrender.h). Every byte is the program's own, made from the
// terminfo entry: the terminal cleared, the size notice, the cursor shown and hidden, and the
// grid's cells, with terminfo's cursor, attribute and line-drawing codes and the colour codes of
// the chosen depth (terminfo's, or SGR codes of our own where the depth goes beyond what
// terminfo claims). Each present is one write.
#include "terminal/termrender.h"

#include <sys/ioctl.h>

#include <cstdio>
#include <cstring>

#include "platform/program.h"
#include "terminal/terminfo.h"
#include "terminal/terminput.h"
#include "terminal/termsession.h"
#include "terminal/termtype.h"

namespace terminal {

DrawnTerminal Drawn;

namespace {

// A grid of 25 rows may be shown without its last row, which holds nothing but the bottom edge
// of the screen's frame, so that it fits a terminal of 24 rows (most emulators' default size).
constexpr int FramedRows = 25;
constexpr int ShapeBlinkingBlock = 1;  // DECSCUSR cursor styles
constexpr int ShapeBlinkingUnderline = 3;

// Puts the terminal's attributes back to the defaults, and the line-drawing set out of force.
void AppendPlain() {
    if (Drawn.lineSetOn) Drawn.out += Chosen.codes.lineSetOff;
    Drawn.lineSetOn = false;
    if (!Drawn.penKnown || !(Drawn.pen == PlainStyle)) Drawn.out += Chosen.codes.plain;
    Drawn.pen = PlainStyle;
    Drawn.penKnown = true;
}

// Adds the codes that draw one grid cell at a terminal row and column.
void DrawCell(int row, int column, Cell cell) {
    DrawCodes& codes = Chosen.codes;
    bool lastCell = row == Drawn.rows - 1 && column == Drawn.columns - 1;
    if (lastCell && codes.lastCellScrolls && codes.wrapOff.empty()) return;  // it would scroll
    if (row != Drawn.cursorRow || column != Drawn.cursorColumn) Drawn.out += MoveCodes(row, column);
    int blink = Console.blink ? 1 : 0;
    const CellStyle& style = Chosen.styles[blink][cell.attr];
    if (!Drawn.penKnown || !(style == Drawn.pen)) {
        // Each style's codes start from the defaults; sgr0 may or may not leave the line set.
        if (!Drawn.penKnown || !(Drawn.pen == PlainStyle)) {
            if (Drawn.lineSetOn) Drawn.out += codes.lineSetOff;
            Drawn.lineSetOn = false;
            Drawn.out += codes.plain;
        }
        Drawn.out += Chosen.styleCodes[blink][cell.attr];
        Drawn.pen = style;
        Drawn.penKnown = true;
    }
    const GlyphOut& glyph = Chosen.glyphs[cell.ch];
    if (glyph.lineSet != Drawn.lineSetOn) {
        Drawn.out += glyph.lineSet ? codes.lineSetOn : codes.lineSetOff;
        Drawn.lineSetOn = glyph.lineSet;
    }
    if (lastCell && codes.lastCellScrolls) {
        Drawn.out += codes.wrapOff + glyph.text + codes.wrapOn;
    } else {
        Drawn.out += glyph.text;
    }
    Drawn.cursorRow = row;
    // After the last column the cursor waits at the margin; where it is then is not certain.
    Drawn.cursorColumn = column + 1 < Drawn.columns ? column + 1 : -1;
}

// The fewest terminal rows that show a grid of `rows` rows.
int FewestRows(int rows) {
    return rows == FramedRows ? FramedRows - 1 : rows;
}

// Shows, instead of the grid, what size the terminal must have and how to leave, broken into
// lines at blanks; drawn again only when its text or the terminal's size changed. Until the grid
// shows again only Ctrl-C acts: every other key is dropped, since it would answer a screen the
// user cannot see.
void ShowSizeNotice(int rows) {
    char text[300];
    std::snprintf(text, sizeof text,
                  "%s needs a terminal of at least %d x %d characters; this one has %d x %d. "
                  "Please make it larger. Ctrl-C quits.",
                  InvokedName().c_str(), GridColumns, FewestRows(rows), Drawn.columns, Drawn.rows);
    Drawn.noticeShown = true;
    Drawn.shownValid = false;
    if (Drawn.noticeDrawn == text && Drawn.noticeRows == Drawn.rows &&
        Drawn.noticeColumns == Drawn.columns) {
        return;  // already on the terminal
    }
    AppendClear();
    int line = 0;
    const char* p = text;
    while (*p != '\0' && line < Drawn.rows && Drawn.columns > 0) {
        int length = static_cast<int>(std::strlen(p));
        int take = length;
        if (take > Drawn.columns) {
            take = Drawn.columns;
            while (take > 0 && p[take] != ' ') --take;  // break the line at a blank
            if (take == 0) take = Drawn.columns;
        }
        int shown = take;
        if (line == Drawn.rows - 1 && shown == Drawn.columns && Chosen.codes.lastCellScrolls) {
            --shown;  // the bottom right cell would scroll the terminal
        }
        Drawn.out += MoveCodes(line++, 0);
        Drawn.out.append(p, static_cast<std::size_t>(shown));
        p += take;
        while (*p == ' ') ++p;
    }
    Drawn.out += Chosen.codes.cursorOff;
    Drawn.cursorRow = Drawn.cursorColumn = -1;
    Drawn.cursorKnown = false;
    SendOutput();
    Drawn.noticeDrawn = text;
    Drawn.noticeRows = Drawn.rows;
    Drawn.noticeColumns = Drawn.columns;
}

// Adds the codes that show the cursor where the console has it (or hide it); true when its
// shape is to be sent too.
bool ShowCursor() {
    CursorLook look = CursorLookOf(Console.cursorStart, Console.cursorEnd, Console.monochrome);
    int row = Console.cursorRow < Console.rows ? Console.cursorRow : Console.rows - 1;
    if (row >= Drawn.shownRows) look = CursorLook::Hidden;  // on the row left out
    bool changed = !Drawn.cursorKnown || look != Drawn.cursorLook;
    Drawn.cursorKnown = true;
    Drawn.cursorLook = look;
    if (look == CursorLook::Hidden) {
        // Hidden before the cells are drawn, so that it is not seen moving over them.
        if (changed) Drawn.out.insert(0, Chosen.codes.cursorOff);
        return false;
    }
    int column = Console.cursorColumn < GridColumns ? Console.cursorColumn : GridColumns - 1;
    row += Drawn.originRow;
    column += Drawn.originColumn;
    if (row != Drawn.cursorRow || column != Drawn.cursorColumn) {
        Drawn.out += MoveCodes(row, column);
        Drawn.cursorRow = row;
        Drawn.cursorColumn = column;
    }
    if (changed) Drawn.out += Chosen.codes.cursorOn;  // once the cursor is in its place
    return changed && Chosen.setShape != nullptr;
}

// Adds the cursor shape of the console's cursor (DECSCUSR where terminfo has it).
void AppendCursorShape() {
    bool underline = Drawn.cursorLook == CursorLook::Underline;
    Drawn.out += TerminfoWithoutPadding(
        TerminfoExpand(Chosen.setShape, underline ? ShapeBlinkingUnderline : ShapeBlinkingBlock)
            .c_str());
    Drawn.shapeSent = true;
}

}  // namespace

// The codes that move the cursor to a 0-based terminal row and column.
std::string MoveCodes(int row, int column) {
    return TerminfoWithoutPadding(TerminfoExpand(Chosen.codes.moveTo, row, column).c_str());
}

// Adds the codes that clear the whole terminal with the default attributes in force: its clear
// code, else the cursor home and a clear to the end, else blanks over every cell.
void AppendClear() {
    AppendPlain();
    const DrawCodes& codes = Chosen.codes;
    if (!codes.clear.empty()) {
        Drawn.out += codes.clear;
    } else if (!codes.clearToEnd.empty()) {
        Drawn.out += MoveCodes(0, 0) + codes.clearToEnd;
    } else {
        for (int row = 0; row < Drawn.rows; ++row) {
            int blanks = Drawn.columns;
            if (row == Drawn.rows - 1 && codes.lastCellScrolls) --blanks;  // it would scroll
            Drawn.out += MoveCodes(row, 0) + std::string(static_cast<std::size_t>(blanks), ' ');
        }
    }
    Drawn.cursorRow = Drawn.cursorColumn = -1;
}

// Sends the codes made so far, if any, in one write on the output's descriptor.
void SendOutput() {
    if (Drawn.out.empty()) return;
    WriteDrawing(Drawn.out);
    Drawn.out.clear();
}

// Shows the grid: the cells that changed since the last time (all of them, on a cleared
// terminal, after a resize, a notice, a change of rows or of the blink switch), then the
// cursor, in one write.
void Render(bool force) {
    if (!Session.started) return;
    if (Drawn.rows < FewestRows(Console.rows) || Drawn.columns < GridColumns) {
        ShowSizeNotice(Console.rows);
        return;
    }
    if (Drawn.noticeShown) {
        // A lone Esc typed at the notice still waits for its timeout in the decoder: it is
        // finished now, while the notice counts, and so dropped with the rest.
        DropWaitingKeys();
        Drawn.noticeShown = false;
    }
    // The grid's rows shown, from the top.
    int rows = Drawn.rows < Console.rows ? Drawn.rows : Console.rows;
    int originColumn = (Drawn.columns - GridColumns) / 2;
    int originRow = (Drawn.rows - rows) / 2;
    bool all = force || !Drawn.shownValid || rows != Drawn.shownRows ||
               Console.blink != Drawn.shownBlink || originColumn != Drawn.originColumn ||
               originRow != Drawn.originRow;
    if (all) {
        AppendClear();
        Drawn.noticeDrawn.clear();
        Drawn.originColumn = originColumn;
        Drawn.originRow = originRow;
        Drawn.shownRows = rows;
        Drawn.shownBlink = Console.blink;
    }
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < GridColumns; ++c) {
            int i = r * GridColumns + c;
            Cell cell = Console.grid[i];
            if (!all && cell.ch == Drawn.shown[i].ch && cell.attr == Drawn.shown[i].attr) continue;
            Drawn.shown[i] = cell;
            DrawCell(originRow + r, originColumn + c, cell);
        }
    }
    Drawn.shownValid = true;
    if (!Drawn.out.empty()) AppendPlain();
    if (ShowCursor()) AppendCursorShape();
    SendOutput();
}

// Reads the terminal's size: what the terminal reports (even with LINES and COLUMNS exported),
// else, where it reports none, what its entry names, else 80 x 24 (`atStart`), or the size
// already known.
void ReadSize(bool atStart) {
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
        Drawn.rows = size.ws_row;
        Drawn.columns = size.ws_col;
    } else if (atStart) {
        int rows = TerminfoNumber(Chosen.entry, "lines");
        int columns = TerminfoNumber(Chosen.entry, "cols");
        Drawn.rows = rows > 0 ? rows : DefaultRows;
        Drawn.columns = columns > 0 ? columns : DefaultColumns;
    }
}

// Takes the terminal's new size and shows everything again.
void TakeResize() {
    WindowChanged = 0;
    ReadSize(false);
    Drawn.noticeDrawn.clear();
    if (!ConsoleGone()) Render(true);
}

void ForgetShown() {
    Drawn.shownValid = false;
    Drawn.noticeShown = false;
    Drawn.noticeDrawn.clear();
    Drawn.cursorKnown = false;
}

}  // namespace terminal
