// Rendering the grid: the console's cells shown on the terminal, centred, only those that differ
// from what it shows, with the attributes and cursor position already in force skipped; the
// size notice in the grid's place on a terminal too small for it; the cursor and its shape.
//
// State: `Drawn`, what the terminal shows: its size in rows and columns, a copy of the grid as
// last shown (in grid cells, the rows shown from the top, with the origin of the grid on the
// terminal in 0-based terminal rows and columns), the style and character set in force, where
// the cursor is, whether the size notice hides the grid, and the codes of the present being
// made (`out`). Between presents the terminal's attributes are the defaults.
#pragma once

#include <string>

#include "platform/console.h"
#include "terminal/termdraw.h"

namespace terminal {

// The size of a terminal that reports none and whose entry names none.
constexpr int DefaultRows = 24;
constexpr int DefaultColumns = 80;
// The style of the terminal's default attributes.
constexpr CellStyle PlainStyle{-1, -1, false, false, false, false};

// What the terminal shows.
struct DrawnTerminal {
    int rows = DefaultRows;  // the terminal's size
    int columns = DefaultColumns;
    std::string out;             // the codes of the present being made
    bool penKnown = false;       // `pen` is the style in force on the terminal
    CellStyle pen = PlainStyle;  // the style in force, when known
    bool lineSetOn = false;      // the line-drawing set is in force
    int cursorRow = -1;          // where the terminal's cursor is (0-based), -1 unknown
    int cursorColumn = -1;
    bool shapeSent = false;  // a cursor shape was sent, so it is reset at the end

    Cell shown[GridColumns * GridMaxRows] = {};  // the grid as last shown
    bool shownValid = false;                     // `shown` matches the terminal
    int shownRows = 0;                           // grid rows last shown (from the top)
    bool noticeShown = false;  // the size notice hides the grid: keys are dropped, not acted on
    std::string noticeDrawn;   // the notice's text on the terminal, "" when it shows none
    int noticeRows = 0;        // the terminal's size when the notice was drawn
    int noticeColumns = 0;
    bool shownBlink = false;  // the blink switch the cells were last shown under
    int originColumn = 0;     // terminal column and row of the grid's top left cell
    int originRow = 0;
    bool cursorKnown = false;                    // `cursorLook` is what the terminal shows
    CursorLook cursorLook = CursorLook::Hidden;  // the cursor last shown
};

extern DrawnTerminal Drawn;

// The codes that move the cursor to a 0-based terminal row and column.
std::string MoveCodes(int row, int column);
// Adds the codes that clear the whole terminal with the default attributes in force.
void AppendClear();
// Sends the codes made so far, if any, in one write.
void SendOutput();
// Shows the grid (all of it where `force`), or the size notice in its place.
void Render(bool force);
// Reads the terminal's size (`atStart`: falling back on the entry's, or 80 x 24).
void ReadSize(bool atStart);
// Takes the terminal's new size and shows everything again.
void TakeResize();
// Forgets what the terminal shows, so that the next present draws everything.
void ForgetShown();

}  // namespace terminal
