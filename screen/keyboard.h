// Keyboard and beeps: GetKey, the only way the installer reads input, turns a key press or a
// mouse click into one KeyCode byte, with the mouse's presence and the two hooks it calls; and
// the toolkit's two short tones.
#pragma once

#include <cstdint>

#include "platform/keycodes.h"

using IdleProc = void (*)();
using KeyHookProc = void (*)(std::uint8_t& key);

extern bool MousePresent;    // a mouse driver answered
extern IdleProc IdleHook;    // called on every pass of GetKey's wait loop
extern KeyHookProc KeyHook;  // called with the key before GetKey returns it
extern bool KeyClickOn;      // sound a click after each key read (off)
extern bool BeepOnError;     // sound the editor's error beep (off)

// The do-nothing defaults of the two hooks.
void NoIdle();
void NoKeyHook(std::uint8_t& key);
// Whether a mouse driver answers (InitScreenToolkit sets MousePresent from it).
bool DetectMouse();

KeyCode GetKey();
// A key with the letters a to z turned into A to Z; every other code as it is.
inline KeyCode UpperKey(KeyCode key) {
    return key >= 'a' && key <= 'z' ? static_cast<KeyCode>(key - 'a' + 'A') : key;
}
// The mouse's button state: 0 none, 1 left only, 2 right only, 3 both.
std::uint8_t PollMouse();
void KeyClick();
void ErrorBeep();
