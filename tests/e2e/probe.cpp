// The terminal probe: a small program on the engine and the terminal back end that draws a
// known picture and reports the input it reads, for the end-to-end tests in tmux.
//
// The picture (rows and columns 1-based, attribute bit 7 as bright background):
//   row 1       " TAVO terminal probe", white on blue across the row
//   row 2       "Colour" or "Mono", then "Mouse" or "No mouse"
//   row 3       "Backs:", then at columns 11..26 the digits 0..F: digit i on background i,
//               in text colour 15 - i
//   row 4       "Texts:", then at columns 11..26 the digits 0..F: digit i in colour i on black
//   row 6       "Glyphs:", then from column 11 the codes of GlyphCodes
//   rows 8..10  a double-line box from column 11 with "TAVO" inside, yellow on light blue
//   row 20      the line of the line mode
//   row 23      "Keys:" and what was read, newest last
//   row 25      the status: "Ready", "Press a key", "Busy", "Same done", "Repaint done"...
//
// Modes (the first argument):
//   keys     shows the KeyCode of each key and click GetKey reads; 'q' ends the program with 0
//   line     after a key, reads one console line on row 20 (underline cursor), then shows
//            "Line done" and waits for 'q'
//   busy     works for up to a minute, calling the console's busy check, then "Busy done"
//   flood    for up to a minute changes every cell of the grid and presents it, again and
//            again, calling the console's busy check, then "Flood done"
//   repaint  after a key, presents the unchanged picture 2000 times ("Same done"); after
//            another, 2000 times with one cell changing ("Repaint done"); then waits for 'q'
//   pictures PATH: shows three whole screens one after another, each until a key: every
//            attribute (row r, cell c of 16 five-column cells: background r - 1, text c - 1,
//            bit 7 brightening), the installer's main screen in its dialogue with a message
//            box, and its status panel with both bars at an odd percentage. Before each it
//            writes the grid to PATH-1, PATH-2, PATH-3: every cell's character and attribute,
//            row by row, two bytes a cell.
//
// Its main is the installer's: a console that cannot start is one line on stderr and exit 1;
// a terminating signal is raised again once the terminal is back.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "installer/destination.h"
#include "installer/mainscreen.h"
#include "installer/msgbox.h"
#include "installer/progress.h"
#include "platform/console.h"
#include "platform/program.h"
#include "screen/keyboard.h"
#include "screen/toolkit.h"
#include "screen/video.h"

namespace {

constexpr std::uint8_t TitleAttr = 0x1F;
constexpr std::uint8_t TextAttr = 0x07;
constexpr std::uint8_t BoxAttr = 0x9E;  // yellow on bright blue while bit 7 brightens
constexpr int LineRow = 20;
constexpr int HistoryRow = 23;
constexpr int StatusRow = 25;
constexpr int HistoryMax = 70;
constexpr std::uint8_t GlyphCodes[] = {16, 17,  176, 219, 221, 1,   2,
                                       3,  127, 196, 179, 201, 205, 187};

const char* Mode = "keys";
const char* GridPath = "";
std::string History;

// Writes text at a 1-based column and row with an attribute.
void Put(int column, int row, std::uint8_t attr, const std::string& text) {
    for (std::size_t i = 0; i < text.size() && column + static_cast<int>(i) <= GridColumns; ++i) {
        Cell& cell = Console.grid[(row - 1) * GridColumns + column - 1 + static_cast<int>(i)];
        cell = Cell{static_cast<std::uint8_t>(text[i]), attr};
    }
    NoteGridWrite();
}

void ClearRow(int row) {
    Put(1, row, TextAttr, std::string(GridColumns, ' '));
}

void Status(const std::string& text) {
    ClearRow(StatusRow);
    Put(1, StatusRow, TextAttr, text);
}

void DrawPicture() {
    BiosSetBlink(false);
    Put(1, 1, TitleAttr, " TAVO terminal probe" + std::string(60, ' '));
    std::string kind = Console.monochrome ? "Mono" : "Colour";
    kind += MousePresent ? "  Mouse" : "  No mouse";
    Put(1, 2, TextAttr, kind);
    Put(1, 3, TextAttr, "Backs:");
    Put(1, 4, TextAttr, "Texts:");
    for (int i = 0; i < 16; ++i) {
        const char digit = "0123456789ABCDEF"[i];
        // Row 3: background i under text 15 - i; row 4: text i on black.
        Put(11 + i, 3, static_cast<std::uint8_t>((i << 4) | (15 - i)), std::string(1, digit));
        Put(11 + i, 4, static_cast<std::uint8_t>(i), std::string(1, digit));
    }
    Put(1, 6, TextAttr, "Glyphs:");
    Put(11, 6, TextAttr, std::string(reinterpret_cast<const char*>(GlyphCodes), sizeof GlyphCodes));
    Put(11, 8, BoxAttr, "\xC9\xCD\xCD\xCD\xCD\xCD\xCD\xBB");
    Put(11, 9, BoxAttr, "\xBA TAVO \xBA");
    Put(11, 10, BoxAttr, "\xC8\xCD\xCD\xCD\xCD\xCD\xCD\xBC");
    Put(1, HistoryRow, TextAttr, "Keys:");
}

void Record(const std::string& item) {
    History += " " + item;
    if (History.size() > HistoryMax) History.erase(0, History.size() - HistoryMax);
    ClearRow(HistoryRow);
    Put(1, HistoryRow, TextAttr, "Keys:" + History);
}

// Reads keys and clicks through GetKey and shows their codes until 'q'.
void ReportKeys() {
    for (;;) {
        KeyCode key = GetKey();
        Record(std::to_string(key));
        if (key == 'q') return;
    }
}

void WaitForQ() {
    while (GetKey() != 'q') {
    }
}

// Reads one console line at row LineRow after a key: the cursor an underline there.
void ReadLine() {
    Status("Press a key");
    GetKey();
    Status("");
    Put(1, LineRow, TextAttr, "Line:");
    BiosSetCursor(0, LineRow - 1, 6);
    BiosSetCursorShape(6, 7);
    ReadConsoleLine();
    BiosSetCursorShape(14, 0);
    Status("Line done");
    WaitForQ();
}

// Works for up to a minute the way extraction does: computing, with the console's busy check
// after every block.
void Busy() {
    Status("Busy");
    auto start = std::chrono::steady_clock::now();
    std::uint64_t counter = 0;
    while (std::chrono::steady_clock::now() - start < std::chrono::seconds(60)) {
        for (int k = 0; k < 1000; ++k) counter = counter * 31 + 7;
        ConsoleBusy();
        Put(10, StatusRow, TextAttr, std::to_string(counter % 1000));
    }
    Status("Busy done");
    WaitForQ();
}

// Changes every cell and presents the grid, again and again, for up to a minute: a terminal
// that stops reading soon has its output full.
void Flood() {
    auto start = std::chrono::steady_clock::now();
    for (int round = 0; std::chrono::steady_clock::now() - start < std::chrono::seconds(60);
         ++round) {
        for (Cell& cell : Console.grid) {
            cell = Cell{static_cast<std::uint8_t>('A' + round % 26),
                        static_cast<std::uint8_t>(round % 2 == 0 ? TextAttr : TitleAttr)};
        }
        NoteGridWrite();
        PresentConsole();
        ConsoleBusy();
    }
    DrawPicture();
    Status("Flood done");
    WaitForQ();
}

// Presents the same picture 2000 times, then 2000 times with one cell changing each time.
void Repaint() {
    Status("Repaint: press a key");
    GetKey();
    for (int i = 0; i < 2000; ++i) {
        DrawPicture();
        PresentConsole();
    }
    Status("Same done");
    GetKey();
    for (int i = 0; i < 2000; ++i) {
        DrawPicture();
        Put(30, StatusRow, TextAttr, std::to_string(i % 10));
        PresentConsole();
    }
    Status("Repaint done");
    WaitForQ();
}

// Writes the grid to `path` (through a file beside it, so that a reader never sees it half
// written).
void DumpGrid(const std::string& path) {
    std::string part = path + ".part";
    std::FILE* file = std::fopen(part.c_str(), "wb");
    if (file == nullptr) return;
    for (int i = 0; i < GridColumns * Console.rows; ++i) {
        std::fputc(Console.grid[i].ch, file);
        std::fputc(Console.grid[i].attr, file);
    }
    if (std::fclose(file) == 0) std::rename(part.c_str(), path.c_str());
}

// Every attribute: 16 rows of 16 cells, each cell five columns wide.
void DrawAttributes() {
    for (int bg = 0; bg < 16; ++bg) {
        for (int fg = 0; fg < 16; ++fg) {
            std::string text = " ";
            text += "0123456789ABCDEF"[bg];
            text += "0123456789ABCDEF"[fg];
            text += "\xDB ";  // a full block shows the text colour over the whole cell
            Put(1 + fg * 5, 1 + bg, static_cast<std::uint8_t>(bg << 4 | fg), text);
        }
    }
    for (int row = 17; row <= Console.rows; ++row) ClearRow(row);
    Put(1, 18, TextAttr, "Glyphs:");
    Put(11, 18, TextAttr,
        std::string(reinterpret_cast<const char*>(GlyphCodes), sizeof GlyphCodes));
}

// The installer's dialogue: the main screen, the introduction, both fields and a question box.
void DrawDialogue() {
    DrawMainScreen();
    ShowInfoPanel(1, "TAVO v2.00", "", "Welcome", "This installs TAVO.", "", "", "", "", "");
    ShowDriveField(true, 'C');
    ShowDirField(false, "\\TAVO");
    ShowMessage("", "Proceed with installation?", "", "", "");
    DrawYesButton(true);
    DrawNoButton(false);
}

// The installer at work: the status panel, the action and both bars at odd percentages.
void DrawInstalling() {
    DrawMainScreen();
    ShowInfoPanel(2, "Installing TAVO", "", "Please wait", "", "", "", "", "", "");
    DrawStatusPanel();
    ShowAction("Installing: README.TXT");
    DrawFileBar(51, 100);
    DrawOverallBar(37, 100);
}

// Shows each picture until a key, its grid written first.
void ShowPictures() {
    BiosSetBlink(false);
    void (*const pictures[])() = {DrawAttributes, DrawDialogue, DrawInstalling};
    int number = 1;
    for (void (*draw)() : pictures) {
        draw();
        DumpGrid(std::string(GridPath) + "-" + std::to_string(number++));
        GetKey();
    }
}

void ProbeBody() {
    BiosSetCursorShape(14, 0);
    if (std::strcmp(Mode, "pictures") == 0) {
        ShowPictures();
        return;
    }
    DrawPicture();
    if (std::strcmp(Mode, "line") == 0) {
        ReadLine();
    } else if (std::strcmp(Mode, "busy") == 0) {
        Busy();
    } else if (std::strcmp(Mode, "flood") == 0) {
        Flood();
    } else if (std::strcmp(Mode, "repaint") == 0) {
        Repaint();
    } else {
        Status("Ready");
        ReportKeys();
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1) Mode = argv[1];
    if (argc > 2) GridPath = argv[2];
    std::string reason;
    if (!StartConsole(reason)) {
        std::fprintf(stderr, "%s: %s\n", InvokedName().c_str(), reason.c_str());
        return 1;
    }
    InitScreenToolkit();
    int code = RunProgram(ProbeBody);
    StopConsole();
    ReraiseEndingSignal();
    return code;
}
