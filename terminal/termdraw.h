// How the grid looks on a terminal: the style a cell's colour attribute takes at the terminal's
// colour depth, the glyph its code page 437 character takes in the terminal's character set,
// and the kind of cursor a BIOS cursor shape becomes.
//
// Colours are the terminal's colour numbers (the ANSI order of 8 and 16 colours, or the
// 256-colour palette), or DirectColour plus 0xRRGGBB for a 24-bit colour; -1 is the terminal's
// own default. The 16 colours of an attribute are numbered as the adapter numbers them (0 black,
// 1 blue, ... 15 white).
//
// The colour depth comes from the environment (SFX_COLORS, NO_COLOR, COLORTERM), the terminal
// type's name and what its terminfo entry claims; where the depth asks for more colours than
// the entry has codes for, the cells are coloured with SGR codes of our own.
#pragma once

#include <cstdint>
#include <string>

enum class ColourDepth : std::uint8_t {
    None,        // no colours: bold, underline, reverse and blink only
    Eight,       // 8 colours; bright text as bold
    Sixteen,     // 16 colours in the terminal's own palette
    Full256,     // the 256-colour palette: the colours nearest the adapter's
    TrueColour,  // 24-bit colour: the adapter's exact colours
};

// A terminal colour that is a 24-bit colour: DirectColour | 0xRRGGBB.
constexpr int DirectColour = 0x1000000;

// The adapter's 16 colours as 0xRRGGBB, in the adapter's order.
extern const int AdapterRgb[16];

struct CellStyle {
    int fg;          // terminal colour of the text, -1 for the default
    int bg;          // terminal colour of the background, -1 for the default
    bool bold;       // bright text on a terminal that shows bright as bold
    bool blink;      // blinking text
    bool reverse;    // reverse video (only without colours)
    bool underline;  // underlined text (only without colours)

    bool operator==(const CellStyle&) const = default;
};

// The style of an attribute; `blink` is the adapter's switch: attribute bit 7 blinks the text
// when it is on and brightens the background when it is off.
CellStyle StyleOfAttr(std::uint8_t attr, bool blink, ColourDepth depth);

// The terminal colour number of an adapter colour (0..15) at a colour depth with colours.
int TerminalColour(int colour, ColourDepth depth);

// The SGR parameters of our own that set a terminal colour as text (38) or background (48)
// colour: 30-37 and 90-97 (40-47, 100-107) for the 16 colours, 38;5;N for the palette and
// 38;2;R;G;B for a 24-bit colour.
std::string SgrOfColour(int colour, bool background);

// What the colour depth is chosen from.
struct DepthFacts {
    const char* forced = nullptr;      // SFX_COLORS, or null
    const char* noColour = nullptr;    // NO_COLOR, or null
    const char* colourTerm = nullptr;  // COLORTERM, or null
    const char* termName = "";         // TERM
    int terminfoColours = -1;          // the terminfo entry's colour count (-1: none)
    bool terminfoCodes = false;        // the entry has codes that set text and background colours
};

// The colour depth chosen and how colours are sent.
struct DepthChoice {
    ColourDepth depth = ColourDepth::None;
    bool ownCodes = false;  // colours go out as SgrOfColour's codes, not terminfo's
    bool valid = true;      // false when SFX_COLORS names no depth (depth is then None)
};

// The colour depth of a terminal: SFX_COLORS when set (mono, 8, 16, 256 or truecolor), else
// none with NO_COLOR, else 24-bit with COLORTERM truecolor or 24bit, else terminfo's count,
// except that a terminal of the xterm, screen or tmux family whose entry claims 8 colours shows
// 16 (its bright colours through SGR 90-97 and 100-107).
DepthChoice ChooseColourDepth(const DepthFacts& facts);

struct Glyph {
    char32_t unicode;  // the character in Unicode (a blank for code 0)
    char lineSet;      // the letter of the terminal's line-drawing set that shows it, 0 if none
    char ascii;        // the ASCII character that stands in when neither can be shown
};

// How a code page 437 character can be shown.
Glyph GlyphOfCode(std::uint8_t code);

enum class CursorLook : std::uint8_t { Hidden, Underline, Block };

// The cursor a shape of start and end scan lines shows as: hidden when the start line is below
// the end line or carries the BIOS hide bit, an underline when it covers only the cell's lowest
// lines, a block otherwise. A cell has 14 scan lines on the monochrome adapter, 8 on colour.
CursorLook CursorLookOf(std::uint8_t start, std::uint8_t end, bool monochrome);
