// The console: the text screen's cell grid, the BIOS video state (mode, cursor, blink switch), key
// input, the mouse driver, tones and delays.
//
// The grid is the adapter's cell memory: GridColumns (80) cells a row, `Console.rows` rows, each
// cell a code page 437 character byte and a colour attribute byte, stored row by row (cell (c, r),
// both 1-based, at index (r - 1) * 80 + (c - 1)). The toolkit writes cells directly into
// `Console.grid`; the back end alone turns the grid into terminal output when the console is
// presented. Cursor position is kept 0-based as the BIOS holds it, its shape as the raw start and
// end scan lines last set.
//
// Key input mirrors the keyboard BIOS: every press is a keystroke of a character code and a scan
// code; reading a key with character 0 gives 0 first and the scan code on the next read.
#pragma once

#include <cstdint>
#include <string>

constexpr int GridColumns = 80;
constexpr int GridMaxRows = 50;

struct Cell {
    std::uint8_t ch;    // code page 437 character
    std::uint8_t attr;  // colour attribute: foreground in bits 0-3, background in bits 4-7
};

struct ConsoleState {
    Cell grid[GridColumns * GridMaxRows];  // the cell memory; rows beyond `rows` are unused
    std::uint8_t rows;                     // text rows of the current mode (25 or 50)
    std::uint16_t modeWord;                // BIOS mode number, + 256 for more than 25 rows
    std::uint8_t cursorColumn;             // 0-based
    std::uint8_t cursorRow;                // 0-based
    std::uint8_t cursorStart;              // scan line where the cursor starts, as last set
    std::uint8_t cursorEnd;                // scan line where it ends
    bool blink;                            // attribute bit 7: blink (true) or bright background
    bool monochrome;                       // the adapter is monochrome (mode 7)
    std::uint32_t writes;                  // bumped by every write into the grid
};

extern ConsoleState Console;

// Mark the grid as written; every writer of cells calls this once per operation.
inline void NoteGridWrite() {
    ++Console.writes;
}

// ---- Video (BIOS video services and the console's text modes) ------------------------------

// Sets a text mode: modes other than 7 and 0..3 become 3; 256 added gives 50 rows. Clears the
// grid to blanks on attribute 07h, homes the cursor and sets the default cursor shape.
void SetTextMode(std::uint16_t modeWord);
// The console's mode word and last row index (rows - 1).
std::uint16_t ConsoleModeWord();
std::uint8_t ConsoleLastRow();
// BIOS video service 0Fh: the mode number (low byte of the mode word) and the active page (0).
std::uint8_t VideoModeNumber();
std::uint8_t ActivePage();
// BIOS video services 02h, 03h and 01h, and 1003h (true: bit 7 blinks).
void BiosSetCursor(std::uint8_t page, std::uint8_t row, std::uint8_t column);
void BiosReadCursor(std::uint8_t page, std::uint8_t& row, std::uint8_t& column, std::uint8_t& start,
                    std::uint8_t& end);
void BiosSetCursorShape(std::uint8_t start, std::uint8_t end);
void BiosSetBlink(bool blink);
// The adapter probes: a cell grid answers as an EGA-class adapter.
bool AdapterIsEgaOrBetter();

// ---- Keyboard --------------------------------------------------------------------------------

// True when a keystroke (or the second half of an extended one) is waiting. Presents the screen
// first and, when nothing waits, blocks until the back end brings something in (a key, a mouse
// report, a signal, a resize, or the end of a timer of its own such as a lone Esc's), so a
// polling loop neither burns a processor nor wakes while the user does nothing.
// Ends the program on Ctrl-Break (see ReadKey) and when the console has gone away.
bool KeyPressed();
// Blocks for the next keystroke: its character code, or 0 and then its scan code. Ctrl-Break
// writes "^C" and a line break at the cursor and ends the program with exit code 255.
std::uint8_t ReadKey();
// Whether the mouse wheel's turns arrive as keys (KeyWheelUp, KeyWheelDown); off at the start,
// so no screen but one that asks for them ever sees them.
void SetWheelKeys(bool on);
// Reads one line from the console and discards it: printable characters echo at the cursor,
// Backspace takes one back, Enter ends the line; other keys are ignored.
void ReadConsoleLine();

// ---- Mouse driver ----------------------------------------------------------------------------

// The offset word of the mouse interrupt vector: 0 when no mouse driver is installed.
std::uint16_t MouseVectorOffset();
// Mouse function 0: resets the driver; non-zero when a driver is present.
std::uint16_t MouseReset();
// Mouse function 3: the button word (bit 0 left, bit 1 right).
std::uint16_t MouseButtons();

// ---- Tones and time --------------------------------------------------------------------------

void ToneOn(unsigned hertz);
void ToneOff();
void Delay(unsigned milliseconds);

// ---- Break, console loss and presenting ------------------------------------------------------

// Called by long-running work (every block read or write): shows the screen if it is due and
// acts on a Ctrl-Break or a lost console that arrived meanwhile.
void ConsoleBusy();
// Called when a signal interrupted a blocking call: acts at once on a Ctrl-Break or a
// terminating signal that arrived (both end the program), else returns and the call is retried.
void ConsoleInterrupted();
// Why the console ended the program, if it did.
enum class ConsoleEnd {
    None,
    Break,       // Ctrl-Break (Ctrl-C): exit code 255
    InputEnded,  // the terminal's input ended: an abandoned run, exit code 0
    Signal,      // a terminating signal: the program re-raises it after the terminal is restored
};
ConsoleEnd ConsoleEndReason();
// True when nobody can answer the screen any more (input ended or a terminating signal): key
// reads end the program at once and the screen is no longer shown.
bool ConsoleGone();
// Writes one character through the console's teletype output at the cursor (CR, LF and
// backspace move the cursor; the screen scrolls up at the bottom).
void ConsoleWriteChar(std::uint8_t ch);
// Shows the grid now (the terminal back end sends what changed).
void PresentConsole();

// ---- Start and end -----------------------------------------------------------------------------

// Sets up the console and the back end; false with a one-line reason when there is no usable
// console (for the terminal: standard input or output is not a terminal, or TERM is unusable).
bool StartConsole(std::string& reason);
// Gives the terminal back exactly as it was found. Safe to call more than once.
void StopConsole();
// After StopConsole: when a terminating signal ended the program, ends the process with that
// signal's default action, so the caller sees the conventional status.
void ReraiseEndingSignal();
