// Video setup and colour attributes: the adapter kind, the row count, the start-up video mode and
// cursor shape, and MakeAttr, which turns a foreground and a background colour into an attribute.
#pragma once

#include <cstdint>

using ColorAttr = std::uint8_t;

// The sixteen colour numbers of a foreground or a background.
enum ColourNumber : std::uint8_t {
    ColourBlack,
    ColourBlue,
    ColourGreen,
    ColourCyan,
    ColourRed,
    ColourMagenta,
    ColourBrown,
    ColourLightGrey,
    ColourDarkGrey,
    ColourLightBlue,
    ColourLightGreen,
    ColourLightCyan,
    ColourLightRed,
    ColourLightMagenta,
    ColourYellow,
    ColourWhite,
};

enum class AdapterKind { Monochrome, Colour };

extern AdapterKind Adapter;             // fixed by DetectAdapter
extern bool SnowCheck;                  // wait for retrace around cell accesses (never, on a grid)
extern std::uint8_t ScreenRows;         // text rows of the screen
extern std::uint16_t StartupVideoMode;  // the console's mode word at start-up
extern std::uint8_t StartupCursorStart;
extern std::uint8_t StartupCursorEnd;

// Tells the adapter kind from the console's video mode (InitScreenToolkit calls this).
void DetectAdapter();
bool IsColorScreen();
ColorAttr MakeAttr(std::uint8_t fg, std::uint8_t bg);
// Sets the text mode of the low byte of the current mode word (25 rows) and ScreenRows.
void ResetTextMode();
