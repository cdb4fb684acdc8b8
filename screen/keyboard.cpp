// Keyboard and beeps. GetKey keeps no state between calls; the mouse's presence, the two hooks
// GetKey calls and the two tone switches are the only state here. A KeyCode is a character
// code, 128 + the scan code of an extended key (or scan code + 6 for scan codes 128..140), 133
// for a left click and 27 for a right one.
#include "screen/keyboard.h"

#include "platform/console.h"

// The do-nothing defaults of the two hooks.
void NoIdle() {}
void NoKeyHook(std::uint8_t& /*key*/) {}

// A mouse is present when the driver's vector is set and its reset answers.
bool DetectMouse() {
    if (MouseVectorOffset() == 0) return false;
    return MouseReset() != 0;
}

bool MousePresent = false;
IdleProc IdleHook = NoIdle;
KeyHookProc KeyHook = NoKeyHook;
bool KeyClickOn = false;
bool BeepOnError = false;

namespace {

constexpr std::uint8_t LeftButton = 1;   // button state: left only
constexpr std::uint8_t RightButton = 2;  // button state: right only
constexpr std::uint8_t ButtonMask = 3;
constexpr unsigned ReleasePollMs = 200;  // gap between polls while a button is held
constexpr KeyCode KeyRightClick = KeyEsc;

constexpr unsigned ClickStartHz = 1000;
constexpr unsigned ClickHz = 50;
constexpr unsigned ClickMs = 5;
constexpr unsigned BeepHz = 500;
constexpr unsigned BeepMs = 50;

// Scan-code ranges of the extended keys GetKey passes on, and what it adds to each.
struct ScanRange {
    std::uint8_t first;  // first scan code of the range
    std::uint8_t last;   // last scan code of the range, inclusive
    std::uint8_t add;    // added to the scan code to give the KeyCode
};

constexpr ScanRange ExtendedKeys[] = {
    {15, 15, 128},   // Shift-Tab
    {16, 25, 128},   // Alt-Q .. Alt-P
    {26, 27, 128},   // the mouse wheel up and down, when the console delivers it
    {30, 38, 128},   // Alt-A .. Alt-L
    {44, 50, 128},   // Alt-Z .. Alt-M
    {59, 68, 128},   // F1 .. F10
    {71, 73, 128},   // Home, Up, PgUp
    {75, 75, 128},   // Left
    {77, 77, 128},   // Right
    {79, 127, 128},  // End .. Alt-8, the shifted function keys, Ctrl cursor keys
    {128, 140, 6},   // Alt-9 .. Alt-equals, Ctrl-PgUp, F11 .. Alt-F12 (128 more would pass 255)
};

// The KeyCode of an extended key; false for a scan code whose press is dropped.
bool ExtendedKeyCode(std::uint8_t scan, KeyCode& code) {
    for (const ScanRange& range : ExtendedKeys) {
        if (scan >= range.first && scan <= range.last) {
            code = static_cast<KeyCode>(scan + range.add);
            return true;
        }
    }
    return false;
}

// Waits while the button state stays as it is, polling every 200 ms.
void WaitForRelease(std::uint8_t state) {
    do {
        Delay(ReleasePollMs);
    } while (PollMouse() == state);
}

}  // namespace

// Waits for a key or a click without sleeping between passes (the key-waiting test itself may
// block a little), then reads the key, dropping extended keys that have no KeyCode.
KeyCode GetKey() {
    KeyCode result = 0;
    bool clicked = false;
    for (;;) {
        IdleHook();
        if (MousePresent) {
            std::uint8_t state = PollMouse();
            if (state == LeftButton) {
                result = KeyLeftClick;
                clicked = true;
                WaitForRelease(state);
            } else if (state == RightButton) {
                result = KeyRightClick;
                clicked = true;
                WaitForRelease(state);
            }
        }
        // The key-waiting test comes first and runs on every pass, clicked or not.
        if (KeyPressed() || clicked) break;
    }
    while (!clicked) {
        std::uint8_t ch = ReadKey();
        KeyClick();
        if (ch != 0) {
            result = ch;
            break;
        }
        if (ExtendedKeyCode(ReadKey(), result)) break;
    }
    KeyHook(result);
    return result;
}

// The mouse's button state from mouse function 3.
std::uint8_t PollMouse() {
    return static_cast<std::uint8_t>(MouseButtons() & ButtonMask);
}

// A short click after each key read, when switched on.
void KeyClick() {
    if (!KeyClickOn) return;
    ToneOn(ClickStartHz);
    ToneOn(ClickHz);
    Delay(ClickMs);
    ToneOff();
}

// The editor's refusal tone, when switched on.
void ErrorBeep() {
    if (!BeepOnError) return;
    ToneOn(BeepHz);
    Delay(BeepMs);
    ToneOff();
}
