// Choosing the terminal: which terminfo entry drives it (TERM's own, or for a TERM of the xterm
// family that has none here, a fallback's), and what that entry and the environment make of it:
// the colour depth, the codes cells are drawn with, the style and codes of every attribute, how
// each code page 437 code is shown, and whether it has an alternate screen, mouse reporting and
// cursor shapes.
//
// State: `Chosen`, filled at each start and only read afterwards. The templates in its codes
// point into its entry's table.
#pragma once

#include <string>

#include "terminal/termdraw.h"
#include "terminal/terminfo.h"

namespace terminal {

// How one code page 437 code is put on this terminal.
struct GlyphOut {
    std::string text;      // the bytes that show it (UTF-8, a line-drawing byte, or ASCII)
    bool lineSet = false;  // `text` is shown in the line-drawing set
};

// The terminfo codes the terminal is driven with, padding removed; empty where the terminal has
// none. The templates point into the entry's table.
struct DrawCodes {
    const char* moveTo = nullptr;  // cup, a template of row and column
    std::string plain;             // sgr0: every attribute off
    std::string bold, blink, reverse, underline;
    std::string lineSetOn, lineSetOff;  // smacs, rmacs
    std::string lineSetEnable;          // enacs: makes the line-drawing set available
    std::string wrapOff, wrapOn;        // rmam, smam
    bool lastCellScrolls = false;       // writing the bottom right cell scrolls the screen
    const char* textColour = nullptr;   // setaf or setf, a template of the colour
    const char* backColour = nullptr;   // setab or setb
    bool adapterOrder = false;          // setf/setb: colours in the adapter's order
    std::string clear;                  // clear: clears the screen
    std::string clearToEnd;             // ed: clears from the cursor to the end of the screen
    std::string cursorOff, cursorOn;    // civis, cnorm
    std::string altOn, altOff;          // smcup, rmcup, where the terminal has both
};

// The terminal as chosen at start.
struct ChosenTerminal {
    std::string typeAsked;  // TERM as found, when it had no entry and another was used
    std::string typeUsed;   // the terminfo entry the terminal is driven with
    TerminfoEntry entry;    // that entry, as read

    ColourDepth depth = ColourDepth::None;  // the colours cells are shown in
    bool altScreen = false;          // the terminal has an alternate screen to leave at the end
    bool mouse = false;              // mouse reporting is on
    const char* setShape = nullptr;  // DECSCUSR-style cursor shape (terminfo Ss), or null
    bool ownColourCodes = false;     // colours go out as our own SGR codes, not terminfo's
    GlyphOut glyphs[256] = {};       // how each code page 437 code is shown here
    DrawCodes codes;                 // how cells are drawn here
    CellStyle styles[2][256] = {};   // the style of each attribute, blink switch off and on
    std::string styleCodes[2][256];  // the codes that set each style from the defaults
};

extern ChosenTerminal Chosen;

// The terminfo entry to drive the terminal with: TERM itself, or for a TERM of the xterm
// family that has no entry here, the first fallback that has one. False with the reason (which
// suggests a TERM that works) when there is none.
bool ChooseTerminalType(const char* termName, std::string& reason);
// Chooses the colour depth, the codes cells are drawn with and the glyphs (in UTF-8 where
// `unicode`) from the entry chosen and the environment.
void ChooseLook(bool unicode);
// Chooses what the terminal is asked for besides cells: its alternate screen, cursor shapes and
// mouse reporting.
void ChooseExtras();

}  // namespace terminal
