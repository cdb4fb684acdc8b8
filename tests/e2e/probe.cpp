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
//
// Its main is the installer's: a console that cannot start is one line on stderr and exit 1;
// a terminating signal is raised again once the terminal is back.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/console.h"
#include "platform/program.h"
#include "screen/keyboard.h"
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

void ProbeBody() {
    BiosSetCursorShape(14, 0);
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
