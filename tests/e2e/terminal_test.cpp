// The terminal back end in a real terminal (tmux), through the probe program: what the grid
// looks like, keys and clicks arriving with their codes, every way the program ends giving the
// terminal back, resizing, colour depths and character sets, and the bytes sent.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "tests/e2e/pane_checks.h"
#include "tests/e2e/tmux_harness.h"
#include "tests/support/hostfile.h"

namespace {

constexpr const char* Marker = "marker-before-the-probe";
constexpr int KeysRow = 23;

std::string Probe(const std::string& mode) {
    return std::string("'") + TAVO_PROBE_PATH + "' " + mode;
}

TmuxOptions WithMarker(TmuxOptions options = TmuxOptions{}) {
    options.before = Marker;
    return options;
}

// The pane's row `row` from column `column` on, `count` cells, as text.
std::string CellText(const std::vector<std::vector<PaneCell>>& cells, int row, int column,
                     int count) {
    std::string text;
    for (int c = column; c < column + count; ++c) {
        text +=
            cells.at(static_cast<std::size_t>(row - 1)).at(static_cast<std::size_t>(c - 1)).text;
    }
    return text;
}

const PaneCell& CellAt(const std::vector<std::vector<PaneCell>>& cells, int row, int column) {
    return cells.at(static_cast<std::size_t>(row - 1)).at(static_cast<std::size_t>(column - 1));
}

// Waits until the probe's key history ends with `expected`.
bool WaitForKeysEnding(TmuxPane& pane, const std::string& expected) {
    return pane.WaitUntil([&] {
        std::string row = pane.Row(KeysRow);
        while (!row.empty() && row.back() == ' ') row.pop_back();
        std::string tail = " " + expected;
        return row.size() >= tail.size() &&
               row.compare(row.size() - tail.size(), tail.size(), tail) == 0;
    });
}

// Checks that the terminal is back as it was before the probe.
void ExpectTerminalRestored(TmuxPane& pane) {
    ExpectTerminalGivenBack(pane, Marker, "TAVO terminal probe");
}

// ---- The picture -------------------------------------------------------------------------------

TEST(TerminalPicture, TextColoursAndGlyphsWhereTheyBelong) {
    TmuxPane pane(Probe("keys"), WithMarker());
    ASSERT_TRUE(pane.Started());
    ASSERT_TRUE(pane.WaitForText("Ready")) << pane.Dump();
    EXPECT_EQ(pane.Row(1).substr(0, 20), " TAVO terminal probe");
    EXPECT_EQ(pane.Row(2).substr(0, 13), "Colour  Mouse");
    EXPECT_FALSE(pane.Shows(Marker)) << "the probe draws on the alternate screen";
    EXPECT_EQ(pane.Format("#{alternate_on}"), "1");
    EXPECT_EQ(pane.Format("#{cursor_flag}"), "0") << "the probe hides the cursor";

    std::vector<std::vector<PaneCell>> cells = pane.Cells();
    EXPECT_EQ(CellText(cells, 6, 11, 14), "►◄░█▌☺☻♥⌂─│╔═╗");
    EXPECT_EQ(CellText(cells, 8, 11, 8), "╔══════╗");
    EXPECT_EQ(CellText(cells, 9, 11, 8), "║ TAVO ║");
    // White on blue in the palette's exact adapter colours.
    EXPECT_EQ(CellAt(cells, 1, 1).fg, 231);
    EXPECT_EQ(CellAt(cells, 1, 1).bg, 19);
    // All 16 backgrounds, the bright ones too (bit 7 brightens: the probe switched blink off),
    // each under its own text colour.
    const int palette[16] = {16,  19, 34, 37, 124, 127, 130, 248,
                             240, 63, 83, 87, 203, 207, 227, 231};
    for (int i = 0; i < 16; ++i) {
        SCOPED_TRACE("colour " + std::to_string(i));
        EXPECT_EQ(CellAt(cells, 3, 11 + i).bg, palette[i]);
        EXPECT_EQ(CellAt(cells, 3, 11 + i).fg, palette[15 - i]);
        EXPECT_EQ(CellAt(cells, 4, 11 + i).fg, palette[i]);
        EXPECT_FALSE(CellAt(cells, 3, 11 + i).blink);
    }
    EXPECT_EQ(CellAt(cells, 9, 13).fg, 227);  // yellow on light blue
    EXPECT_EQ(CellAt(cells, 9, 13).bg, 63);
}

// A terminal type of the test's own, compiled into a directory for TERMINFO: xterm without
// colours and without a line-drawing set.
struct PlainTerminfo {
    PlainTerminfo() {
        WriteHostFile(dir / "plain.src",
                      "tavo-plain|xterm without colours or line drawing,\n"
                      "\tacsc@, smacs@, rmacs@, enacs@, use=xterm-mono,\n");
        CapturedRun compiled = RunWithoutTerminal(
            {"/usr/bin/tic", "-x", "-o", dir.path, dir / "plain.src"}, {"PATH=/usr/bin:/bin"});
        ok = compiled.status == 0;
    }
    TempDir dir;      // the TERMINFO directory
    bool ok = false;  // tic compiled the entry
};

// The same picture on terminals with less: 8 colours (a terminal outside the xterm, screen and
// tmux families, which show 16), no colours (or NO_COLOR), no UTF-8 locale (the line-drawing
// set, the half block as its checkerboard), and neither (ASCII).
TEST(TerminalPicture, FallsBackOnLesserTerminals) {
    PlainTerminfo plain;
    ASSERT_TRUE(plain.ok);
    struct Case {
        const char* name;
        const char* term;
        const char* lang;
        std::string env;     // an extra setting, or ""
        const char* kind;    // row 2
        const char* glyphs;  // row 6 from column 11
        bool colours;        // cells carry colours
        bool neverSame;      // no cell's text takes its background's colour
        const int* backs;    // the backgrounds of row 3's 16 cells, when checked
    };
    const int ansi8[16] = {0, 4, 2, 6, 1, 5, 3, 7, 0, 4, 2, 6, 1, 5, 3, 7};
    const int ansi16[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
    const char* unicode = "►◄░█▌☺☻♥⌂─│╔═╗";
    const Case cases[] = {
        {"16 colours", "rxvt-unicode", "C.UTF-8", "", "Colour", unicode, true, false, ansi16},
        {"8 colours", "rxvt", "C.UTF-8", "", "Colour", unicode, true, true, ansi8},
        {"NO_COLOR", "tmux-256color", "C.UTF-8", "NO_COLOR=1", "Mono", unicode, false, true,
         nullptr},
        {"no colours", "xterm-mono", "C.UTF-8", "", "Mono", unicode, false, true, nullptr},
        {"C locale", "tmux-256color", "C", "", "Colour", "→←▒█▒@@*^─│┌─┐", true, false, nullptr},
        {"ASCII only", "tavo-plain", "C", "TERMINFO=" + plain.dir.path, "Mono", "><.#|@@*^-|+=+",
         false, true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TmuxOptions options;
        options.term = c.term;
        options.lang = c.lang;
        if (!c.env.empty()) options.env.push_back(c.env);
        TmuxPane pane(Probe("keys"), options);
        ASSERT_TRUE(pane.Started());
        ASSERT_TRUE(pane.WaitForText("Ready")) << pane.Dump();
        EXPECT_EQ(pane.Row(2).substr(0, std::string(c.kind).size()), c.kind);
        std::vector<std::vector<PaneCell>> cells = pane.Cells();
        EXPECT_EQ(CellText(cells, 6, 11, 14), c.glyphs);
        EXPECT_EQ(CellText(cells, 1, 1, 20), " TAVO terminal probe");
        int coloured = 0;
        for (std::size_t r = 0; r < cells.size(); ++r) {
            for (std::size_t col = 0; col < cells[r].size(); ++col) {
                const PaneCell& cell = cells[r][col];
                if (cell.fg >= 0 || cell.bg >= 0) ++coloured;
                if (c.neverSame && cell.fg >= 0 && cell.bg >= 0) {
                    EXPECT_NE(cell.fg, cell.bg) << "row " << r + 1 << " column " << col + 1;
                }
            }
        }
        for (int i = 0; c.backs != nullptr && i < 16; ++i) {
            EXPECT_EQ(CellAt(cells, 3, 11 + i).bg, c.backs[i]) << "colour " << i;
        }
        if (c.colours) {
            EXPECT_GT(coloured, 0);
        } else {
            EXPECT_EQ(coloured, 0);
            EXPECT_TRUE(CellAt(cells, 1, 1).reverse) << "a coloured background shows reversed";
        }
    }
}

// ---- Keys and clicks ---------------------------------------------------------------------------

// Keys typed in the terminal reach GetKey with their KeyCodes.
TEST(TerminalInput, KeysArriveWithTheirCodes) {
    struct Case {
        std::vector<std::string> keys;  // tmux key names
        const char* text;               // or text typed literally
        const char* shown;              // the KeyCode GetKey returns
    };
    const Case cases[] = {
        {{"a"}, "", "97"},       {{"Enter"}, "", "13"},    {{"Tab"}, "", "9"},
        {{"BSpace"}, "", "8"},   {{"BTab"}, "", "143"},    {{"Up"}, "", "200"},
        {{"Down"}, "", "208"},   {{"Left"}, "", "203"},    {{"Right"}, "", "205"},
        {{"Home"}, "", "199"},   {{"End"}, "", "207"},     {{"PPage"}, "", "201"},
        {{"NPage"}, "", "209"},  {{"IC"}, "", "210"},      {{"DC"}, "", "211"},
        {{"F1"}, "", "187"},     {{"F5"}, "", "191"},      {{"F10"}, "", "196"},
        {{"F11"}, "", "139"},    {{"F12"}, "", "140"},     {{"S-F3"}, "", "214"},
        {{"C-F1"}, "", "222"},   {{"M-F2"}, "", "233"},    {{"S-F12"}, "", "142"},
        {{"C-Left"}, "", "243"}, {{"C-Right"}, "", "244"}, {{"C-Home"}, "", "247"},
        {{"C-End"}, "", "245"},  {{"C-PPage"}, "", "138"}, {{"C-NPage"}, "", "246"},
        {{"M-x"}, "", "173"},    {{"M-1"}, "", "248"},     {{"M-0"}, "", "135"},
        {{"C-a"}, "", "1"},      {{"Escape"}, "", "27"},   {{}, "é", "130"},
        {{}, "½", "171"},
    };
    TmuxPane pane(Probe("keys"));
    ASSERT_TRUE(pane.Started());
    ASSERT_TRUE(pane.WaitForText("Ready")) << pane.Dump();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys.empty() ? c.text : c.keys[0]);
        if (c.keys.empty()) {
            pane.SendText(c.text);
        } else {
            pane.SendKeys(c.keys);
        }
        // Each code is awaited before the next key, so that no two keys run together (an Esc
        // followed at once by a letter is that letter typed with Alt).
        EXPECT_TRUE(WaitForKeysEnding(pane, c.shown)) << pane.Dump();
    }
    // Keys GetKey has no code for are dropped: Ctrl-Up, Alt-Up, Ctrl-Del.
    pane.SendKeys({"C-Up", "M-Up", "C-DC"});
    pane.SendText("y");
    EXPECT_TRUE(WaitForKeysEnding(pane, "171 121")) << pane.Dump();
}

// Clicks reach GetKey as 133 (left) and 27 (right), in the SGR and X10 forms; keys typed while
// a button is held come after the click.
TEST(TerminalInput, ClicksReachGetKey) {
    struct Case {
        const char* name;
        std::vector<std::string> input;  // written one after another
        const char* shown;               // what GetKey returns after the marker key 122
        int gapMs = 0;                   // pause between two writes
    };
    // Keys typed while the button is held come after the click. A key that arrives in the same
    // read as the press would be read first, as a key waiting always is, so that case leaves
    // the probe time to see the press before the keys come.
    const Case cases[] = {
        {"SGR left", {"\033[<0;10;5M", "\033[<0;10;5m"}, "133"},
        {"SGR right, in one write", {"\033[<2;10;5M\033[<2;10;5m"}, "27"},
        {"X10 left", {"\033[M !!", "\033[M#!!"}, "133"},
        {"keys while held", {"\033[<0;10;5M", "ab", "\033[<0;10;5m"}, "133 97 98", 300},
        {"wheel and middle ignored", {"\033[<64;3;3M\033[<1;3;3M\033[<1;3;3m", "y"}, "121"},
    };
    TmuxPane pane(Probe("keys"));
    ASSERT_TRUE(pane.Started());
    ASSERT_TRUE(pane.WaitForText("Ready")) << pane.Dump();
    EXPECT_EQ(pane.Row(2).substr(0, 13), "Colour  Mouse");
    EXPECT_EQ(pane.Format("#{mouse_sgr_flag}#{mouse_standard_flag}"), "11");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pane.SendText("z");
        ASSERT_TRUE(WaitForKeysEnding(pane, "122")) << pane.Dump();
        for (std::size_t i = 0; i < c.input.size(); ++i) {
            if (i > 0 && c.gapMs > 0) poll(nullptr, 0, c.gapMs);
            pane.SendBytes(c.input[i]);
        }
        EXPECT_TRUE(WaitForKeysEnding(pane, std::string("122 ") + c.shown)) << pane.Dump();
    }
}

TEST(TerminalInput, ConsoleLineTakesTextOnly) {
    TmuxPane pane(Probe("line"));
    ASSERT_TRUE(pane.Started());
    ASSERT_TRUE(pane.WaitForText("Press a key")) << pane.Dump();
    pane.SendText("x");
    ASSERT_TRUE(pane.WaitForText("Line:")) << pane.Dump();
    EXPECT_TRUE(pane.WaitForFormat("#{cursor_flag} #{cursor_x} #{cursor_y}", "1 6 19"));
    pane.SendText("ab");
    pane.SendKeys({"Up", "F1"});
    pane.SendBytes("\033[<0;10;5M\033[<0;10;5m");
    pane.SendText("c");
    ASSERT_TRUE(pane.WaitForText("Line: abc")) << pane.Dump();
    EXPECT_TRUE(pane.WaitForFormat("#{cursor_x}", "9"));
    pane.SendKeys({"Enter"});
    ASSERT_TRUE(pane.WaitForText("Line done")) << pane.Dump();
    EXPECT_EQ(pane.Row(20).substr(0, 10), "Line: abc ");
}

// ---- Every end gives the terminal back ---------------------------------------------------------

// Ending from the keyboard: 'q' at the probe's prompt (0), Ctrl-C at a key read and while
// busy (255).
TEST(TerminalEnd, KeysEndTheProgram) {
    struct Case {
        const char* mode;   // the probe's mode
        const char* ready;  // its text once it waits or works
        const char* key;    // the tmux key that ends it
        int status;
    };
    const Case cases[] = {
        {"keys", "Ready", "q", 0},
        {"keys", "Ready", "C-c", 255},
        {"busy", "Busy", "C-c", 255},  // taken at the busy loop's next check
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " " + c.key);
        TmuxPane pane(Probe(c.mode), WithMarker());
        ASSERT_TRUE(pane.Started());
        ASSERT_TRUE(pane.WaitForText(c.ready)) << pane.Dump();
        pane.SendKeys({c.key});
        EXPECT_EQ(pane.WaitForExit(), c.status);
        ExpectTerminalRestored(pane);
    }
}

TEST(TerminalEnd, SignalsEndWithTheirStatus) {
    struct Case {
        int signal;
        int status;  // as the shell reports it
    };
    const Case cases[] = {
        {SIGTERM, 128 + SIGTERM}, {SIGHUP, 128 + SIGHUP},
        {SIGQUIT, 128 + SIGQUIT}, {SIGINT, 255},  // an outside SIGINT is a Ctrl-Break
        {SIGSEGV, 128 + SIGSEGV},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("signal " + std::to_string(c.signal));
        TmuxPane pane(Probe("keys"), WithMarker());
        ASSERT_TRUE(pane.Started());
        ASSERT_TRUE(pane.WaitForText("Ready")) << pane.Dump();
        ASSERT_TRUE(pane.Signal(c.signal));
        EXPECT_EQ(pane.WaitForExit(), c.status);
        ExpectTerminalRestored(pane);
    }
}

// A dropped connection: the terminal hangs up under the program, which must end, not spin;
// also when it was started with SIGHUP ignored (nohup), through the failing reads.
TEST(TerminalEnd, HangUpEndsTheProgram) {
    for (const char* prefix : {"", "trap '' HUP; "}) {
        SCOPED_TRACE(prefix);
        TmuxPane pane(prefix + Probe("keys"));
        ASSERT_TRUE(pane.Started());
        ASSERT_TRUE(pane.WaitForText("Ready")) << pane.Dump();
        int pid = pane.CommandPid();
        ASSERT_GT(pid, 0);
        pane.HangUp();
        EXPECT_TRUE(WaitForProcessEnd(pid));
    }
}

TEST(TerminalEnd, EndOfInputIsAnAbandonedRun) {
    SpareTerminal input;
    ASSERT_FALSE(input.path.empty());
    TmuxPane pane(Probe("keys") + " < " + input.path, WithMarker());
    ASSERT_TRUE(pane.Started());
    ASSERT_TRUE(pane.WaitForText("Ready")) << pane.Dump();
    input.Close();
    EXPECT_EQ(pane.WaitForExit(), 0);
    ExpectTerminalRestored(pane);
}

// A terminal without an alternate screen (the Linux console) cannot show its earlier contents
// again: the probe's picture is wiped instead, and everything else is given back.
TEST(TerminalEnd, WithoutAnAlternateScreenThePictureIsWiped) {
    TmuxOptions options;
    options.term = "linux";
    TmuxPane pane(Probe("keys"), options);
    ASSERT_TRUE(pane.Started());
    ASSERT_TRUE(pane.WaitForText("Ready")) << pane.Dump();
    pane.SendKeys({"q"});
    EXPECT_EQ(pane.WaitForExit(), 0);
    EXPECT_TRUE(pane.WaitForNoText("TAVO terminal probe")) << pane.Dump();
    EXPECT_FALSE(pane.Shows("Ready")) << pane.Dump();
    EXPECT_EQ(pane.Format("#{cursor_flag}#{mouse_any_flag}#{mouse_button_flag}"), "100");
    EXPECT_EQ(pane.ModesAfter(), pane.ModesBefore());
}

// Not on a terminal, or on one it cannot drive: one line on stderr and exit 1, nothing drawn.
TEST(TerminalEnd, NoUsableTerminalIsOneLineAndExit1) {
    CapturedRun piped = RunWithoutTerminal(
        {TAVO_PROBE_PATH, "keys"}, {"TERM=xterm-256color", "LANG=C.UTF-8", "PATH=/usr/bin:/bin"});
    EXPECT_EQ(piped.status, 1);
    EXPECT_EQ(piped.out, "");
    ASSERT_FALSE(piped.err.empty());
    EXPECT_EQ(piped.err.find('\n'), piped.err.size() - 1) << piped.err;
    EXPECT_NE(piped.err.find("terminal"), std::string::npos) << piped.err;

    for (const char* term : {"no-such-terminal", "dumb"}) {
        SCOPED_TRACE(term);
        TmuxOptions options;
        options.term = term;
        TmuxPane pane(Probe("keys") + " 2> err.txt", options);
        ASSERT_TRUE(pane.Started());
        EXPECT_EQ(pane.WaitForExit(), 1);
        std::ifstream errFile(pane.dir + "/err.txt");
        std::string line;
        ASSERT_TRUE(std::getline(errFile, line));
        EXPECT_EQ(line.rfind("tavo_probe: ", 0), 0u) << line;
        EXPECT_NE(line.find(term), std::string::npos) << line;
        EXPECT_FALSE(std::getline(errFile, line)) << "one line only";
        std::vector<std::string> shown = pane.Text();
        for (const std::string& row : shown)
            EXPECT_EQ(row.find("TAVO terminal probe"), std::string::npos);
        EXPECT_EQ(pane.Format("#{alternate_on}"), "0");
        EXPECT_EQ(pane.ModesAfter(), pane.ModesBefore());
    }
}

// ---- Resizing
// ------------------------------------------------------------------------------------

TEST(TerminalSize, SmallerShowsTheNoticeLargerCentresTheGrid) {
    TmuxPane pane(Probe("keys"));
    ASSERT_TRUE(pane.Started());
    ASSERT_TRUE(pane.WaitForText("Ready")) << pane.Dump();
    pane.Resize(60, 20);
    ASSERT_TRUE(pane.WaitForText("at least 80 x 24")) << pane.Dump();
    EXPECT_TRUE(pane.WaitForText("Ctrl-C quits.")) << pane.Dump();
    EXPECT_TRUE(pane.WaitForNoText("TAVO terminal probe")) << pane.Dump();
    pane.SendText("a");  // typed at a screen nobody can see: dropped
    pane.SendBytes("\033[<0;10;5M\033[<0;10;5m");
    pane.Resize(100, 31);
    ASSERT_TRUE(pane.WaitForText("Ready")) << pane.Dump();
    EXPECT_TRUE(pane.WaitForNoText("at least")) << pane.Dump();
    // Centred: 10 columns and 3 rows of margin.
    EXPECT_EQ(pane.Row(4).substr(0, 30), std::string(10, ' ') + " TAVO terminal probe");
    pane.SendText("b");
    EXPECT_TRUE(pane.WaitForText("Keys: 98")) << pane.Dump();
    EXPECT_FALSE(pane.Shows("97")) << pane.Dump();
    EXPECT_FALSE(pane.Shows("133")) << pane.Dump();
    std::vector<std::vector<PaneCell>> cells = pane.Cells();
    EXPECT_EQ(CellAt(cells, 4, 11).bg, 19);
    EXPECT_EQ(CellAt(cells, 4, 10).bg, -1) << "the margin keeps the terminal's own colours";
}

// Exported LINES and COLUMNS (left from another window, or set by a CI system) do not stand
// for the terminal's size.
TEST(TerminalSize, TheTerminalsOwnSizeCounts) {
    TmuxOptions options;
    options.env = {"COLUMNS=60", "LINES=20"};
    TmuxPane pane(Probe("keys"), options);
    ASSERT_TRUE(pane.Started());
    ASSERT_TRUE(pane.WaitForText("Ready")) << pane.Dump();
    EXPECT_FALSE(pane.Shows("at least"));
}

// ---- Bytes sent
// ----------------------------------------------------------------------------------

TEST(TerminalOutput, UnchangedGridSendsNothingChangedCellsLittle) {
    TmuxPane pane(Probe("repaint"));
    ASSERT_TRUE(pane.Started());
    ASSERT_TRUE(pane.WaitForText("press a key")) << pane.Dump();
    pane.StartRecording();
    pane.SendText("x");
    ASSERT_TRUE(pane.WaitForText("Same done")) << pane.Dump();
    pane.StopRecording();
    std::string same = pane.Recorded();
    // 2000 presents of the same picture: only the status line's change goes out.
    EXPECT_LT(same.size(), 400u) << same.size() << " bytes";

    pane.StartRecording();
    pane.SendText("x");
    ASSERT_TRUE(pane.WaitForText("Repaint done")) << pane.Dump();
    pane.StopRecording();
    std::string changed = pane.Recorded();
    // 2000 presents that each change one cell: tens of bytes each, not a screen each.
    EXPECT_GT(changed.size(), 2000u);
    EXPECT_LT(changed.size(), 100000u) << changed.size() << " bytes";
}

TEST(TerminalOutput, CursorShapeFollowsTheConsole) {
    TmuxPane pane(Probe("line"));
    ASSERT_TRUE(pane.Started());
    ASSERT_TRUE(pane.WaitForText("Press a key")) << pane.Dump();
    pane.StartRecording();
    pane.SendText("x");
    ASSERT_TRUE(pane.WaitForText("Line:")) << pane.Dump();
    pane.SendKeys({"Enter"});
    ASSERT_TRUE(pane.WaitForText("Line done")) << pane.Dump();
    pane.SendText("q");
    EXPECT_EQ(pane.WaitForExit(), 0);
    pane.StopRecording();
    std::string sent = pane.Recorded();
    std::size_t underline = sent.find("\033[3 q");
    ASSERT_NE(underline, std::string::npos) << "an underline cursor for the line";
    // The terminal's own default shape at the end (its user's bar or blinking cursor), not
    // terminfo's reset, which is a steady block on xterm.
    std::smatch shape;
    std::string last;
    for (std::string rest = sent.substr(underline);
         std::regex_search(rest, shape, std::regex("\033\\[[0-9] q"));
         rest = shape.suffix().str()) {
        last = shape.str();
    }
    EXPECT_EQ(last, "\033[0 q") << "the shape reset last, to the terminal's default";
}

}  // namespace
