// How the grid looks on a terminal: the style a cell's colour attribute takes at the terminal's
// colour depth, the glyph its code page 437 character takes in the terminal's character set,
// and the kind of cursor a BIOS cursor shape becomes.
//
// Colours are the terminal's colour numbers (the ANSI order of 8 and 16 colours, or the
// 256-colour palette); -1 is the terminal's own default. The 16 colours of an attribute are
// numbered as the adapter numbers them (0 black, 1 blue, ... 15 white).
#pragma once

#include <cstdint>

enum class ColourDepth : std::uint8_t {
    None,     // no colours: bold, underline, reverse and blink only
    Eight,    // 8 colours; bright text as bold
    Sixteen,  // 16 colours in the terminal's own palette
    Full256,  // the 256-colour palette: the adapter's exact colours
};

struct CellStyle {
    int fg;          // terminal colour of the text, -1 for the default
    int bg;          // terminal colour of the background, -1 for the default
    bool bold;       // bright text on a terminal that shows bright as bold
    bool blink;      // blinking text
    bool reverse;    // reverse video (only without colours)
    bool underline;  // underlined text (only without colours)
};

// The style of an attribute; `blink` is the adapter's switch: attribute bit 7 blinks the text
// when it is on and brightens the background when it is off.
CellStyle StyleOfAttr(std::uint8_t attr, bool blink, ColourDepth depth);

// The terminal colour number of an adapter colour (0..15) at a colour depth with colours.
int TerminalColour(int colour, ColourDepth depth);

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
