// The installer's key numbers: what GetKey gives for a key press, one byte. A character key is its
// code page 437 code; a key with no character is its keyboard scan code plus 128; a mouse click
// has a number of its own. The terminal decoder delivers keystrokes (a character code and a scan
// code) from which these numbers are made.
#pragma once

#include <cstdint>

using KeyCode = std::uint8_t;

constexpr KeyCode KeyBackspace = 8;
constexpr KeyCode KeyTab = 9;
constexpr KeyCode KeyEnter = 13;
constexpr KeyCode KeyEsc = 27;
constexpr KeyCode KeyLeftClick = 133;
constexpr KeyCode KeyLeft = 203;
constexpr KeyCode KeyRight = 205;
constexpr KeyCode KeyDown = 208;
constexpr KeyCode KeyUp = 200;
constexpr KeyCode KeyPgUp = 201;  // the licence panel's pages
constexpr KeyCode KeyPgDn = 209;
// The line editor's own keys.
constexpr KeyCode KeyHome = 199;
constexpr KeyCode KeyEnd = 207;
constexpr KeyCode KeyIns = 210;
constexpr KeyCode KeyDel = 211;
constexpr KeyCode KeyAltD = 160;
constexpr KeyCode KeyAlsoRight = 131;  // a second code that moves right
constexpr KeyCode KeyAlsoLeft = 130;   // a second code that moves left
// The mouse wheel, delivered only while a panel that scrolls asks for it (ConsoleWheelKeys):
// codes of no key, so no other screen ever sees them.
constexpr std::uint8_t WheelUpScan = 26;    // the scan codes the back end gives them, which no
constexpr std::uint8_t WheelDownScan = 27;  // key sends without a character
constexpr KeyCode KeyWheelUp = 128 + WheelUpScan;
constexpr KeyCode KeyWheelDown = 128 + WheelDownScan;
