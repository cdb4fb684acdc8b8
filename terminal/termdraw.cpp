// How the grid looks on a terminal: constant tables from the adapter's 16 colours to terminal
// colours, from code page 437 codes to line-drawing letters and ASCII stand-ins, and the rules
// that pick a colour depth, a style and a cursor.
#include "terminal/termdraw.h"

#include <cstring>

#include "platform/codepage.h"

const int AdapterRgb[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                            0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                            0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

namespace {

// The ANSI colour of each adapter colour: the adapter counts blue, green, red as bits 0, 1, 2,
// ANSI counts red, green, blue.
constexpr int AnsiOfColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The 256-colour palette entries closest to the adapter's colours (the 6x6x6 cube and the grey
// ramp): black, blue, green, cyan, red, magenta, brown, light grey, then the bright eight.
constexpr int PaletteOfColour[16] = {16,  19, 34, 37, 124, 127, 130, 248,
                                     240, 63, 83, 87, 203, 207, 227, 231};

constexpr int AnsiBlack = 0;
constexpr int AnsiWhite = 7;
constexpr int DarkGrey = 8;

// ASCII stand-ins for the codes outside printable ASCII: 0..31, then 128..255 (127 is '^').
constexpr char AsciiLow[] = " @@*****#oo**dd*><|!PS_|^v><L-^v";
constexpr char AsciiHigh[] =
    "CueaaaaceeeiiiAA"   // 80: accented letters
    "EaAooouuyOUcLYPf"   // 90
    "aiounNao?--%%!<>"   // A0
    ".:#|++++++|+++++"   // B0: shades, then line pieces
    "++++-++++++++=++"   // C0
    "+++++++++++#_||\""  // D0: line pieces, then the full block and the four halves
    "aBGnEoutOOOd8one"   // E0: Greek letters and signs
    "=+><()/~o..vn2# ";  // F0
constexpr char AsciiOfDel = '^';
static_assert(sizeof(AsciiLow) == 32 + 1 && sizeof(AsciiHigh) == 128 + 1);

// Letters of the line-drawing set (the VT100 alternate character set) for 176..223: shades,
// the single and double line pieces as single lines, the full block, and the half blocks as
// the checkerboard, so that half a step of a bar never looks like a full one.
constexpr char LineSetBoxes[] =
    "aaaxuuukkuxkjjjk"   // B0
    "mvwtqnttmlvwtqnv"   // C0
    "vwwmmllnnjl0aaaa";  // D0
constexpr int LineSetBoxesFirst = 0xB0;
static_assert(sizeof(LineSetBoxes) == 48 + 1);

// The other codes the line-drawing set has a letter for.
struct LineSetEntry {
    std::uint8_t code;  // code page 437 code
    char letter;        // its letter in the line-drawing set
};
constexpr LineSetEntry LineSetOthers[] = {
    {0x04, '`'}, {0x07, '~'}, {0x10, '+'}, {0x11, ','}, {0x18, '-'}, {0x19, '.'},
    {0x1A, '+'}, {0x1B, ','}, {0x1E, '-'}, {0x1F, '.'}, {0x9C, '}'}, {0xE3, '{'},
    {0xF1, 'g'}, {0xF2, 'z'}, {0xF3, 'y'}, {0xF8, 'f'}, {0xF9, '~'}, {0xFA, '~'},
};

// ANSI colours light enough that black text reads on them: green, yellow, cyan, white.
bool IsLightAnsi(int colour) {
    return colour == 2 || colour == 3 || colour == 6 || colour == 7;
}

// The colours a depth needs terminfo to claim for its codes to serve; 24-bit colour always
// goes out in our own codes, which every terminal that has it takes, while terminfo's direct
// colour entries differ in their forms.
int ColoursOfDepth(ColourDepth depth) {
    switch (depth) {
        case ColourDepth::Eight:
            return 8;
        case ColourDepth::Sixteen:
            return 16;
        case ColourDepth::Full256:
            return 256;
        case ColourDepth::TrueColour:
            return DirectColour + 1;
        case ColourDepth::None:
            break;
    }
    return 0;
}

// The depth SFX_COLORS names; false when it names none.
bool ForcedDepth(const char* value, ColourDepth& depth) {
    struct Name {
        const char* text;   // the value
        ColourDepth depth;  // the depth it forces
    };
    constexpr Name Names[] = {{"mono", ColourDepth::None},
                              {"8", ColourDepth::Eight},
                              {"16", ColourDepth::Sixteen},
                              {"256", ColourDepth::Full256},
                              {"truecolor", ColourDepth::TrueColour}};
    for (const Name& name : Names) {
        if (std::strcmp(value, name.text) == 0) {
            depth = name.depth;
            return true;
        }
    }
    return false;
}

// Whether an environment variable is set to something.
bool IsSet(const char* value) {
    return value != nullptr && value[0] != '\0';
}

// Whether a terminal type's name is of the xterm, screen or tmux family ("xterm", "xterm-color",
// "screen.xterm-new", "tmux-256color"), whose terminals all show 16 colours.
bool IsSixteenColourFamily(const std::string& termName) {
    std::string family = termName.substr(0, termName.find_first_of("-."));
    return family == "xterm" || family == "screen" || family == "tmux";
}

}  // namespace

DepthChoice ChooseColourDepth(const DepthFacts& facts) {
    DepthChoice choice;
    int claimed = facts.terminfoCodes ? facts.terminfoColours : 0;
    if (IsSet(facts.forced)) {
        choice.valid = ForcedDepth(facts.forced, choice.depth);
    } else if (IsSet(facts.noColour)) {
        choice.depth = ColourDepth::None;
    } else if (facts.colourTerm != nullptr && (std::strcmp(facts.colourTerm, "truecolor") == 0 ||
                                               std::strcmp(facts.colourTerm, "24bit") == 0)) {
        choice.depth = ColourDepth::TrueColour;
    } else if (claimed >= 256) {
        choice.depth = ColourDepth::Full256;
    } else if (claimed >= 16) {
        choice.depth = ColourDepth::Sixteen;
    } else if (claimed >= 8) {
        choice.depth = claimed == 8 && IsSixteenColourFamily(facts.termName) ? ColourDepth::Sixteen
                                                                             : ColourDepth::Eight;
    }
    choice.ownCodes = choice.depth != ColourDepth::None && claimed < ColoursOfDepth(choice.depth);
    return choice;
}

std::string SgrOfColour(int colour, bool background) {
    int base = background ? 40 : 30;
    if (colour < 0) return std::to_string(base + 9);
    if (colour < 8) return std::to_string(base + colour);
    if (colour < 16) return std::to_string(base + 60 + colour - 8);
    std::string lead = background ? "48;" : "38;";
    if (colour < 256) return lead + "5;" + std::to_string(colour);
    int rgb = colour & 0xFFFFFF;
    return lead + "2;" + std::to_string(rgb >> 16) + ";" + std::to_string((rgb >> 8) & 255) + ";" +
           std::to_string(rgb & 255);
}

int TerminalColour(int colour, ColourDepth depth) {
    colour &= 15;
    switch (depth) {
        case ColourDepth::TrueColour:
            return DirectColour | AdapterRgb[colour];
        case ColourDepth::Full256:
            return PaletteOfColour[colour];
        case ColourDepth::Sixteen:
            return AnsiOfColour[colour & 7] + (colour & 8);
        case ColourDepth::Eight:
            return AnsiOfColour[colour & 7];
        case ColourDepth::None:
            break;
    }
    return -1;
}

CellStyle StyleOfAttr(std::uint8_t attr, bool blink, ColourDepth depth) {
    int fg = attr & 15;
    int bg = blink ? (attr >> 4) & 7 : attr >> 4;
    CellStyle style{-1, -1, false, blink && (attr & 0x80) != 0, false, false};
    switch (depth) {
        case ColourDepth::None: {
            // As on the monochrome adapter: any background shows as reverse video, blue text on
            // black as underlined, bright text as bold. Nothing is ever drawn invisible.
            style.reverse = (bg & 7) != 0;
            style.underline = !style.reverse && (fg & 7) == 1;
            style.bold = (fg & 8) != 0 && (fg & 7) != 0;
            break;
        }
        case ColourDepth::Eight: {
            style.fg = TerminalColour(fg, depth);
            style.bg = TerminalColour(bg, depth);
            style.bold = (fg & 8) != 0;
            if (style.fg == style.bg) {
                // Bright text on its own dark shade (white on grey, dark grey on black) would
                // vanish: it takes the colour that reads best on that background instead.
                style.fg = IsLightAnsi(style.bg) ? AnsiBlack : AnsiWhite;
                if (fg == DarkGrey) style.bold = false;  // so it stays dimmer than white
            }
            break;
        }
        case ColourDepth::Sixteen:
        case ColourDepth::Full256:
        case ColourDepth::TrueColour:
            style.fg = TerminalColour(fg, depth);
            style.bg = TerminalColour(bg, depth);
            break;
    }
    return style;
}

Glyph GlyphOfCode(std::uint8_t code) {
    Glyph glyph{Cp437ToUnicode(code), 0, ' '};
    if (code == 0) glyph.unicode = U' ';
    if (code < 32) {
        glyph.ascii = AsciiLow[code];
    } else if (code < 127) {
        glyph.ascii = static_cast<char>(code);
    } else if (code == 127) {
        glyph.ascii = AsciiOfDel;
    } else {
        glyph.ascii = AsciiHigh[code - 128];
    }
    if (code >= LineSetBoxesFirst && code < LineSetBoxesFirst + 48) {
        glyph.lineSet = LineSetBoxes[code - LineSetBoxesFirst];
    }
    for (const LineSetEntry& entry : LineSetOthers) {
        if (entry.code == code) glyph.lineSet = entry.letter;
    }
    return glyph;
}

CursorLook CursorLookOf(std::uint8_t start, std::uint8_t end, bool monochrome) {
    constexpr std::uint8_t HideBit = 0x20;
    constexpr std::uint8_t LineMask = 0x1F;
    int first = start & LineMask;
    int last = end & LineMask;
    if ((start & HideBit) != 0 || first > last) return CursorLook::Hidden;
    int cellLines = monochrome ? 14 : 8;
    return first >= cellLines - 3 ? CursorLook::Underline : CursorLook::Block;
}
