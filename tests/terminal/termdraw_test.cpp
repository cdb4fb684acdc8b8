// How the grid looks on a terminal: colours at each depth with attribute bit 7 under both
// blink settings, the 8-colour fallback that never hides text, the monochrome styles, the
// glyphs of code page 437 with their line-drawing and ASCII stand-ins, and cursor shapes.
#include "terminal/termdraw.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/codepage.h"

namespace {

TEST(TermDraw, AdapterColoursAtEachDepth) {
    // Adapter order (blue = bit 0, red = bit 2) against ANSI order (red = 1, blue = 4).
    const int ansi16[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
    // The palette entries nearest the adapter's own colours: (0,0,170) blue is 19, (170,85,0)
    // brown is 130, (85,85,85) dark grey is 240, (255,255,85) yellow is 227.
    const int palette[16] = {16,  19, 34, 37, 124, 127, 130, 248,
                             240, 63, 83, 87, 203, 207, 227, 231};
    // The adapter's own colours: two thirds (AA) and one third (55) of full intensity, brown's
    // green at a third.
    const int rgb[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                         0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                         0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
    for (int colour = 0; colour < 16; ++colour) {
        SCOPED_TRACE(colour);
        EXPECT_EQ(TerminalColour(colour, ColourDepth::TrueColour), DirectColour | rgb[colour]);
        EXPECT_EQ(TerminalColour(colour, ColourDepth::Sixteen), ansi16[colour]);
        EXPECT_EQ(TerminalColour(colour, ColourDepth::Eight), ansi16[colour & 7]);
        EXPECT_EQ(TerminalColour(colour, ColourDepth::Full256), palette[colour]);
        EXPECT_EQ(TerminalColour(colour, ColourDepth::None), -1);
    }
}

// Attribute bit 7: a bright background with blink off, blinking text on the plain background
// with blink on.
TEST(TermDraw, Bit7UnderBothBlinkSettings) {
    struct Case {
        ColourDepth depth;
        int fg;
        int bgBright;  // background with blink off
        int bgBlink;   // background with blink on
    };
    const Case cases[] = {
        {ColourDepth::Full256, 227, 63, 19},
        {ColourDepth::Sixteen, 11, 12, 4},
        {ColourDepth::Eight, 3, 4, 4},
        {ColourDepth::TrueColour, DirectColour | 0xFFFF55, DirectColour | 0x5555FF,
         DirectColour | 0x0000AA},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.depth));
        CellStyle bright = StyleOfAttr(0x9E, false, c.depth);  // yellow on colour 9 / 1
        EXPECT_EQ(bright.fg, c.fg);
        EXPECT_EQ(bright.bg, c.bgBright);
        EXPECT_FALSE(bright.blink);
        CellStyle blinking = StyleOfAttr(0x9E, true, c.depth);
        EXPECT_EQ(blinking.fg, c.fg);
        EXPECT_EQ(blinking.bg, c.bgBlink);
        EXPECT_TRUE(blinking.blink);
        EXPECT_FALSE(StyleOfAttr(0x1E, true, c.depth).blink);
    }
    EXPECT_TRUE(StyleOfAttr(0xF0, true, ColourDepth::None).blink);
    EXPECT_FALSE(StyleOfAttr(0xF0, false, ColourDepth::None).blink);
}

// On 8 colours bright text is bold, and no text ever takes its background's colour; where the
// two colours differ on 8 colours, each keeps its own.
TEST(TermDraw, EightColoursNeverHideText) {
    for (int blink = 0; blink < 2; ++blink) {
        for (int attr = 0; attr < 256; ++attr) {
            SCOPED_TRACE("attribute " + std::to_string(attr) + " blink " + std::to_string(blink));
            CellStyle style =
                StyleOfAttr(static_cast<std::uint8_t>(attr), blink != 0, ColourDepth::Eight);
            ASSERT_GE(style.fg, 0);
            ASSERT_LE(style.fg, 7);
            ASSERT_GE(style.bg, 0);
            ASSERT_LE(style.bg, 7);
            EXPECT_NE(style.fg, style.bg);
            int fg = attr & 15;
            int bg = blink != 0 ? (attr >> 4) & 7 : attr >> 4;
            EXPECT_EQ(style.bg, TerminalColour(bg, ColourDepth::Eight));
            if (TerminalColour(fg, ColourDepth::Eight) != style.bg) {
                EXPECT_EQ(style.fg, TerminalColour(fg, ColourDepth::Eight));
                EXPECT_EQ(style.bold, fg >= 8);
            }
        }
    }
    struct Case {
        std::uint8_t attr;
        int fg;
        int bg;
        bool bold;
    };
    const Case cases[] = {
        {0x1F, 7, 4, true},   // white on blue
        {0x0E, 3, 0, true},   // yellow on black: bold brown
        {0x08, 7, 0, false},  // dark grey on black: plain grey, dimmer than white
        {0x7F, 0, 7, true},   // white on light grey: bold black
        {0x00, 7, 0, false},  // black on black
        {0x4C, 7, 1, true},   // light red on red
        {0x87, 7, 0, false},  // light grey on dark grey (blink off): on black
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.attr));
        CellStyle style = StyleOfAttr(c.attr, false, ColourDepth::Eight);
        EXPECT_EQ(style.fg, c.fg);
        EXPECT_EQ(style.bg, c.bg);
        EXPECT_EQ(style.bold, c.bold);
    }
}

// Full colour keeps the grid as it is, text the colour of its background included.
TEST(TermDraw, SixteenAndMoreColoursAreExact) {
    CellStyle same = StyleOfAttr(0x77, false, ColourDepth::Full256);
    EXPECT_EQ(same.fg, 248);
    EXPECT_EQ(same.bg, 248);
    CellStyle darkGrey = StyleOfAttr(0x08, false, ColourDepth::Sixteen);
    EXPECT_EQ(darkGrey.fg, 8);
    EXPECT_EQ(darkGrey.bg, 0);
    EXPECT_FALSE(darkGrey.bold);
}

// Our own SGR codes: the 16 colours as 30-37 and 90-97 (backgrounds 40-47 and 100-107), the
// palette and 24-bit colours in the extended forms, the default as 39 and 49.
TEST(TermDraw, OwnColourCodes) {
    struct Case {
        int colour;
        bool background;
        const char* codes;
    };
    const Case cases[] = {
        {0, false, "30"},
        {7, true, "47"},
        {8, false, "90"},  // dark grey text
        {8, true, "100"},  // dark grey background, which 8 colours lose
        {15, true, "107"},
        {16, false, "38;5;16"},
        {240, true, "48;5;240"},
        {DirectColour | 0x5555FF, false, "38;2;85;85;255"},
        {DirectColour | 0x000000, true, "48;2;0;0;0"},
        {-1, false, "39"},
        {-1, true, "49"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.colour) + (c.background ? " background" : " text"));
        EXPECT_EQ(SgrOfColour(c.colour, c.background), c.codes);
    }
}

// The depth from the environment, the terminal type's name and what its terminfo entry claims;
// colours go out in our own codes exactly where the depth is beyond the entry.
TEST(TermDraw, ColourDepthChoice) {
    struct Case {
        const char* forced;      // SFX_COLORS
        const char* noColour;    // NO_COLOR
        const char* colourTerm;  // COLORTERM
        const char* term;
        int colours;  // terminfo's count
        bool codes;   // terminfo has colour codes
        ColourDepth depth;
        bool own;
        bool valid;
    };
    const char* none = nullptr;
    using D = ColourDepth;
    const Case cases[] = {
        {none, none, none, "xterm-256color", 256, true, D::Full256, false, true},
        {none, none, none, "rxvt-unicode", 88, true, D::Sixteen, false, true},
        // The families that claim 8 and show 16.
        {none, none, none, "xterm", 8, true, D::Sixteen, true, true},
        {none, none, none, "xterm-color", 8, true, D::Sixteen, true, true},
        {none, none, none, "screen", 8, true, D::Sixteen, true, true},
        {none, none, none, "screen.xterm-new", 8, true, D::Sixteen, true, true},
        {none, none, none, "tmux", 8, true, D::Sixteen, true, true},
        // Real 8-colour terminals, and names that only look alike.
        {none, none, none, "linux", 8, true, D::Eight, false, true},
        {none, none, none, "rxvt", 8, true, D::Eight, false, true},
        {none, none, none, "xtermlike", 8, true, D::Eight, false, true},
        {none, none, none, "vt100", -1, false, D::None, false, true},
        {none, none, none, "xterm-mono", -1, false, D::None, false, true},
        {none, none, none, "xterm", 8, false, D::None, false, true},  // no codes, no colours
        // COLORTERM, and NO_COLOR over it; an empty variable counts as not set.
        {none, none, "truecolor", "xterm", 8, true, D::TrueColour, true, true},
        {none, none, "24bit", "linux", 8, true, D::TrueColour, true, true},
        {none, none, "yes", "xterm", 8, true, D::Sixteen, true, true},
        {none, "1", "truecolor", "xterm-256color", 256, true, D::None, false, true},
        {none, "", none, "xterm-256color", 256, true, D::Full256, false, true},
        // SFX_COLORS over everything; terminfo's codes where the entry has the colours.
        {"16", none, "truecolor", "xterm-256color", 256, true, D::Sixteen, false, true},
        {"256", "1", none, "xterm", 8, true, D::Full256, true, true},
        {"truecolor", none, none, "xterm-direct", 16777216, true, D::TrueColour, true, true},
        {"8", none, none, "tmux-256color", 256, true, D::Eight, false, true},
        {"8", none, none, "xterm-mono", -1, false, D::Eight, true, true},
        {"mono", none, "truecolor", "xterm-256color", 256, true, D::None, false, true},
        {"", none, none, "xterm", 8, true, D::Sixteen, true, true},
        {"millions", none, none, "xterm-256color", 256, true, D::None, false, false},
        {"Truecolor", none, none, "xterm-256color", 256, true, D::None, false, false},
    };
    for (const Case& c : cases) {
        DepthFacts facts;
        facts.forced = c.forced;
        facts.noColour = c.noColour;
        facts.colourTerm = c.colourTerm;
        facts.termName = c.term;
        facts.terminfoColours = c.colours;
        facts.terminfoCodes = c.codes;
        SCOPED_TRACE(std::string(c.term) + " SFX_COLORS=" + (c.forced ? c.forced : "-") +
                     " NO_COLOR=" + (c.noColour ? c.noColour : "-") +
                     " COLORTERM=" + (c.colourTerm ? c.colourTerm : "-"));
        DepthChoice choice = ChooseColourDepth(facts);
        EXPECT_EQ(choice.depth, c.depth);
        EXPECT_EQ(choice.ownCodes, c.own);
        EXPECT_EQ(choice.valid, c.valid);
    }
}

TEST(TermDraw, MonochromeStyles) {
    struct Case {
        std::uint8_t attr;
        bool reverse;
        bool bold;
        bool underline;
    };
    const Case cases[] = {
        {0x07, false, false, false},  // normal
        {0x0F, false, true, false},   // bright
        {0x70, true, false, false},   // inverse
        {0x7F, true, true, false},
        {0x3F, true, true, false},    // any coloured background shows as inverse
        {0x01, false, false, true},   // underline
        {0x09, false, true, true},    // bright underline
        {0x08, false, false, false},  // dark text stays visible, not bold
        {0x00, false, false, false},  // black on black stays visible
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.attr));
        CellStyle style = StyleOfAttr(c.attr, false, ColourDepth::None);
        EXPECT_EQ(style.fg, -1);
        EXPECT_EQ(style.bg, -1);
        EXPECT_EQ(style.reverse, c.reverse);
        EXPECT_EQ(style.bold, c.bold);
        EXPECT_EQ(style.underline, c.underline);
        EXPECT_FALSE(style.blink);
    }
}

TEST(TermDraw, GlyphsWithTheirStandIns) {
    struct Case {
        std::uint8_t code;
        char32_t unicode;
        char lineSet;
        char ascii;
    };
    const Case cases[] = {
        {0, U' ', 0, ' '},       {1, 0x263A, 0, '@'},
        {3, 0x2665, 0, '*'},     {16, 0x25BA, '+', '>'},  // the button pointers
        {17, 0x25C4, ',', '<'},  {31, 0x25BC, '.', 'v'},
        {'A', U'A', 0, 'A'},     {127, 0x2302, 0, '^'},
        {130, 0x00E9, 0, 'e'},   {176, 0x2591, 'a', '.'},  // the editor pad and the bars
        {219, 0x2588, '0', '#'}, {221, 0x258C, 'a', '|'},  // full and half step of a bar
        {220, 0x2584, 'a', '_'}, {223, 0x2580, 'a', '"'},
        {179, 0x2502, 'x', '|'}, {196, 0x2500, 'q', '-'},
        {201, 0x2554, 'l', '+'}, {205, 0x2550, 'q', '='},
        {188, 0x255D, 'j', '+'}, {248, 0x00B0, 'f', 'o'},
        {255, 0x00A0, 0, ' '},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.code));
        Glyph glyph = GlyphOfCode(c.code);
        EXPECT_EQ(static_cast<std::uint32_t>(glyph.unicode), static_cast<std::uint32_t>(c.unicode));
        EXPECT_EQ(glyph.lineSet, c.lineSet);
        EXPECT_EQ(glyph.ascii, c.ascii);
    }
    // Every code can be shown somehow: its Unicode character is the code page's, its stand-in
    // printable ASCII, its line-drawing letter one the VT100 set has.
    const std::string vt100Letters = "`afgjklmnqtuvwxyz{|}~+,-.0";
    for (int code = 0; code < 256; ++code) {
        SCOPED_TRACE(code);
        Glyph glyph = GlyphOfCode(static_cast<std::uint8_t>(code));
        if (code != 0) {
            EXPECT_EQ(glyph.unicode, Cp437ToUnicode(static_cast<std::uint8_t>(code)));
        }
        EXPECT_GE(glyph.ascii, ' ');
        EXPECT_LE(glyph.ascii, '~');
        if (glyph.lineSet != 0) {
            EXPECT_NE(vt100Letters.find(glyph.lineSet), std::string::npos);
        }
        if (code >= 32 && code < 127) {
            EXPECT_EQ(glyph.ascii, code);
        }
    }
}

TEST(TermDraw, CursorShapes) {
    struct Case {
        std::uint8_t start;
        std::uint8_t end;
        bool monochrome;
        CursorLook look;
    };
    const Case cases[] = {
        {14, 0, false, CursorLook::Hidden},  // the cursor switched off
        {14, 0, true, CursorLook::Hidden},
        {0x26, 7, false, CursorLook::Hidden},  // the BIOS hide bit
        {6, 7, false, CursorLook::Underline},
        {7, 7, false, CursorLook::Underline},
        {4, 7, false, CursorLook::Block},  // half block
        {0, 7, false, CursorLook::Block},
        {12, 13, true, CursorLook::Underline},
        {8, 13, true, CursorLook::Block},
        {6, 7, true, CursorLook::Block},  // a colour underline sits mid-cell on mono
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.start) + "," + std::to_string(c.end));
        EXPECT_EQ(CursorLookOf(c.start, c.end, c.monochrome), c.look);
    }
}

}  // namespace
