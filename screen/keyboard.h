// Keyboard and beeps: GetKey, the only way the installer reads input, turns a key press or a
// mouse click into one KeyCode byte; and the toolkit's two short tones.
#pragma once

#include <cstdint>

#include "platform/keycodes.h"

extern bool KeyClickOn;   // sound a click after each key read (off)
extern bool BeepOnError;  // sound the editor's error beep (off)

KeyCode GetKey();
// A key with the letters a to z turned into A to Z; every other code as it is.
inline KeyCode UpperKey(KeyCode key) {
    return key >= 'a' && key <= 'z' ? static_cast<KeyCode>(key - 'a' + 'A') : key;
}
// The mouse's button state: 0 none, 1 left only, 2 right only, 3 both.
std::uint8_t PollMouse();
void KeyClick();
void ErrorBeep();
