// Video setup and colour attributes: the toolkit's start-up, the adapter kind, the row count,
// the mouse's presence, the two hooks of the key reader, the start-up video mode and cursor
// shape, and MakeAttr, which turns a foreground and a background colour into an attribute.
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
using IdleProc = void (*)();
using KeyHookProc = void (*)(std::uint8_t& key);

enum class AdapterKind { Monochrome, Colour };

extern AdapterKind Adapter;             // fixed by InitScreenToolkit
extern bool SnowCheck;                  // wait for retrace around cell accesses (never, on a grid)
extern std::uint8_t ScreenRows;         // text rows of the screen
extern bool MousePresent;               // a mouse driver answered
extern IdleProc IdleHook;               // called on every pass of GetKey's wait loop
extern KeyHookProc KeyHook;             // called with the key before GetKey returns it
extern std::uint16_t StartupVideoMode;  // the console's mode word at start-up
extern std::uint8_t StartupCursorStart;
extern std::uint8_t StartupCursorEnd;

// Runs once, after the console's start-up and before the installer's: detects the adapter and
// the mouse, records the start-up mode and cursor shape, and sets every toolkit default.
void InitScreenToolkit();
bool IsColorScreen();
ColorAttr MakeAttr(std::uint8_t fg, std::uint8_t bg);
// Sets the text mode of the low byte of the current mode word (25 rows) and ScreenRows.
void ResetTextMode();
// Sets the start-up mode word again, then the start-up cursor shape.
void RestoreStartupVideo();
