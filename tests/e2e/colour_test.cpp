// Colour depths in a real terminal (tmux), through the probe's three pictures (every attribute,
// the installer's dialogue, the installer at work): at each depth the SGR codes that reach the
// pane, as tmux keeps them, are mapped back to the adapter's colours and compared with the
// attribute of every cell of the probe's grid. At 16 colours, 256 and 24-bit colour every cell
// has its designed colours; at 8 colours and without colours every cell stays readable.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "tests/e2e/pane_checks.h"
#include "tests/e2e/tmux_harness.h"
#include "tests/support/hostfile.h"

namespace {

constexpr const char* Marker = "marker-before-the-pictures";
constexpr const char* LastPictureText = "Installing: README.TXT";
constexpr int PictureCount = 3;

// The adapter colour of a pane colour in the ANSI order of 16 colours, or -1.
int FromSixteen(int colour) {
    constexpr int AdapterOfAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    if (colour < 0 || colour > 15) return -1;
    return AdapterOfAnsi[colour & 7] + (colour & 8);
}

// The adapter colour of a 256-colour palette entry: black, blue, green, cyan, red, magenta,
// brown, light grey, then the bright eight, each its nearest entry; else -1.
int FromPalette(int colour) {
    constexpr int Palette[16] = {16,  19, 34, 37, 124, 127, 130, 248,
                                 240, 63, 83, 87, 203, 207, 227, 231};
    for (int i = 0; i < 16; ++i) {
        if (Palette[i] == colour) return i;
    }
    return -1;
}

// The adapter colour of a 24-bit colour (the harness's 0x1000000 + RGB), or -1.
int FromRgb(int colour) {
    constexpr int Rgb[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                             0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                             0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
    if ((colour & 0x1000000) == 0) return -1;
    for (int i = 0; i < 16; ++i) {
        if (Rgb[i] == (colour & 0xFFFFFF)) return i;
    }
    return -1;
}

// How the pane's colours must stand to the grid's attributes.
enum class Look {
    Exact,  // every cell in its designed text and background colour
    Eight,  // 8 colours: the background's dark shade, text never in its background's colour
    Mono,   // no colours; a coloured background as reverse video
};

struct DepthCase {
    const char* name;
    const char* term;              // TERM
    std::vector<std::string> env;  // more settings
    Look look;
    int (*adapterOf)(int);  // for Exact: the adapter colour of a pane colour
    const char* sent;       // codes the dialogue picture must send ("" for none to check)
    const char* unsent;     // codes it must not send ("" for none)
};

// How a case shows in GoogleTest's messages.
void PrintTo(const DepthCase& c, std::ostream* out) {
    *out << c.name;
}

// The grid a picture was drawn from: character and attribute of each cell, row by row.
struct Grid {
    std::string cells;  // two bytes a cell
    int Char(int row, int column) const {
        return static_cast<unsigned char>(cells[static_cast<std::size_t>((row * 80 + column) * 2)]);
    }
    int Attr(int row, int column) const {
        return static_cast<unsigned char>(
            cells[static_cast<std::size_t>((row * 80 + column) * 2 + 1)]);
    }
};

// Whether the pane shows the grid's characters in every cell.
bool PaneShowsGrid(const std::vector<std::vector<PaneCell>>& pane, const Grid& grid) {
    if (pane.size() < 25) return false;
    for (int r = 0; r < 25; ++r) {
        for (int c = 0; c < 80; ++c) {
            std::string expected;
            int ch = grid.Char(r, c);
            AppendUtf8(expected, ch == 0 ? U' ' : Cp437ToUnicode(static_cast<std::uint8_t>(ch)));
            if (pane[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)].text != expected) {
                return false;
            }
        }
    }
    return true;
}

// Checks every cell's colours against its attribute (bit 7 brightening the background).
void ExpectColours(const DepthCase& c, const std::vector<std::vector<PaneCell>>& pane,
                   const Grid& grid) {
    int wrong = 0;  // failures reported, so that a broken depth does not print 2000 lines
    for (int r = 0; r < 25 && wrong < 10; ++r) {
        for (int col = 0; col < 80 && wrong < 10; ++col) {
            const PaneCell& cell = pane[static_cast<std::size_t>(r)][static_cast<std::size_t>(col)];
            int attr = grid.Attr(r, col);
            int fg = attr & 15;
            int bg = attr >> 4;
            std::string where = "row " + std::to_string(r + 1) + " column " +
                                std::to_string(col + 1) + " attribute " + std::to_string(attr);
            bool right = true;
            switch (c.look) {
                case Look::Exact:
                    right = c.adapterOf(cell.fg) == fg && c.adapterOf(cell.bg) == bg && !cell.bold;
                    break;
                case Look::Eight:
                    right = cell.fg >= 0 && cell.fg < 8 && cell.fg != cell.bg &&
                            FromSixteen(cell.bg) == (bg & 7);
                    // Text whose dark shade differs from its background's keeps it, bright as
                    // bold.
                    if ((fg & 7) != (bg & 7)) {
                        right = right && FromSixteen(cell.fg) == (fg & 7) && cell.bold == (fg > 7);
                    }
                    break;
                case Look::Mono:
                    right = cell.fg == -1 && cell.bg == -1 && cell.reverse == ((bg & 7) != 0);
                    break;
            }
            if (!right) {
                ++wrong;
                ADD_FAILURE() << where << ": text " << cell.fg << " on " << cell.bg
                              << (cell.bold ? " bold" : "") << (cell.reverse ? " reverse" : "");
            }
        }
    }
}

class ColourDepths : public testing::TestWithParam<DepthCase> {};

TEST_P(ColourDepths, EveryCellOfEveryPicture) {
    const DepthCase& c = GetParam();
    TempDir scratch;
    TmuxOptions options;
    options.before = Marker;
    options.term = c.term;
    options.env = c.env;
    std::string gridPath = scratch / "grid";
    TmuxPane pane(std::string("'") + TAVO_PROBE_PATH + "' pictures " + ShellQuote(gridPath),
                  options);
    ASSERT_TRUE(pane.Started());
    for (int picture = 1; picture <= PictureCount; ++picture) {
        SCOPED_TRACE("picture " + std::to_string(picture));
        std::string path = gridPath + "-" + std::to_string(picture);
        if (picture > 1) {
            pane.StartRecording();
            pane.SendText("x");
        }
        ASSERT_TRUE(pane.WaitUntil([&] { return HostExists(path); })) << pane.Dump();
        Grid grid{ReadHostFile(path)};
        ASSERT_EQ(grid.cells.size(), 80u * 25u * 2u);
        ASSERT_TRUE(pane.WaitUntil([&] { return PaneShowsGrid(pane.Cells(), grid); }))
            << pane.Dump();
        if (picture > 1) {
            pane.StopRecording();
            std::string sent = pane.Recorded();
            if (picture == 2 && c.sent[0] != '\0') {
                EXPECT_NE(sent.find(c.sent), std::string::npos) << "codes: " << sent.size();
            }
            if (picture == 2 && c.unsent[0] != '\0') {
                EXPECT_EQ(sent.find(c.unsent), std::string::npos);
            }
        }
        ExpectColours(c, pane.Cells(), grid);
    }
    pane.SendText("x");
    EXPECT_EQ(pane.WaitForExit(), 0);
    ExpectTerminalGivenBack(pane, Marker, LastPictureText);
}

const DepthCase DepthCases[] = {
    // 24-bit colour where the terminal says so, whatever terminfo claims.
    {"TruecolorFromColorterm",
     "tmux-256color",
     {"COLORTERM=truecolor"},
     Look::Exact,
     FromRgb,
     "\033[48;2;85;85;85m",
     "48;5;"},
    {"TruecolorFrom24bit",
     "xterm",
     {"COLORTERM=24bit"},
     Look::Exact,
     FromRgb,
     "\033[48;2;85;85;85m",
     ""},
    // The xterm, screen and tmux families claim 8 and show 16: dark grey stays dark grey.
    {"SixteenOnXterm", "xterm", {}, Look::Exact, FromSixteen, "\033[100m", "48;5;"},
    {"SixteenOnScreen",
     "screen",
     {"COLORTERM=rxvt-xpm"},
     Look::Exact,
     FromSixteen,
     "\033[100m",
     "48;5;"},
    {"SixteenOnTmux", "tmux", {}, Look::Exact, FromSixteen, "\033[100m", "48;5;"},
    {"Palette256", "xterm-256color", {}, Look::Exact, FromPalette, "\033[48;5;240m", ""},
    // A terminal of another family that claims 8 keeps the fallback.
    {"EightOnRxvt", "rxvt", {}, Look::Eight, nullptr, "", "\033[100m"},
    {"MonoWithNoColor",
     "tmux-256color",
     {"NO_COLOR=1", "COLORTERM=truecolor"},
     Look::Mono,
     nullptr,
     "",
     "48;"},
    {"MonoTerminal", "xterm-mono", {}, Look::Mono, nullptr, "", "48;"},
    // SFX_COLORS forces a depth over everything else.
    {"ForcedSixteen",
     "tmux-256color",
     {"SFX_COLORS=16", "COLORTERM=truecolor"},
     Look::Exact,
     FromSixteen,
     "\033[100m",
     "48;2;"},
    {"ForcedTruecolor",
     "rxvt",
     {"SFX_COLORS=truecolor"},
     Look::Exact,
     FromRgb,
     "\033[48;2;85;85;85m",
     ""},
    {"Forced256OverNoColor",
     "xterm",
     {"SFX_COLORS=256", "NO_COLOR=1"},
     Look::Exact,
     FromPalette,
     "\033[48;5;240m",
     ""},
    {"ForcedEight", "tmux-256color", {"SFX_COLORS=8"}, Look::Eight, nullptr, "", "\033[100m"},
    {"ForcedMono",
     "tmux-256color",
     {"SFX_COLORS=mono", "COLORTERM=truecolor"},
     Look::Mono,
     nullptr,
     "",
     "48;"},
};

INSTANTIATE_TEST_SUITE_P(Terminals, ColourDepths, testing::ValuesIn(DepthCases),
                         [](const testing::TestParamInfo<DepthCase>& info) {
                             return std::string(info.param.name);
                         });

// A value of SFX_COLORS that names no depth: one line that says what it must be, exit 1, and
// nothing drawn.
TEST(ColourSetting, AnUnknownDepthIsRefused) {
    TmuxOptions options;
    options.before = Marker;
    options.env = {"SFX_COLORS=millions"};
    TmuxPane pane(std::string("'") + TAVO_PROBE_PATH + "' keys", options);
    ASSERT_TRUE(pane.Started());
    EXPECT_EQ(pane.WaitForExit(), 1);
    EXPECT_TRUE(
        pane.WaitForText("SFX_COLORS is \"millions\"; it must be mono, 8, 16, 256 or "
                         "truecolor"))
        << pane.Dump();
    EXPECT_FALSE(pane.Shows("TAVO terminal probe"));
    EXPECT_EQ(pane.ModesAfter(), pane.ModesBefore());
}

}  // namespace
