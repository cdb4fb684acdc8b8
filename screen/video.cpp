// Video setup and colour attributes. The state here is fixed once by InitScreenToolkit: the
// adapter kind (monochrome for mode 7, colour otherwise), SnowCheck, whether a mouse answered,
// the start-up mode word and cursor shape (4-bit scan lines), and the two hooks of GetKey.
// ScreenRows, the text rows the save slots hold, changes only in ResetTextMode.
#include "screen/video.h"

#include "platform/console.h"
#include "screen/cursor.h"
#include "screen/editor.h"
#include "screen/keyboard.h"
#include "screen/windows.h"

namespace {

constexpr std::uint8_t MonochromeMode = 7;

// The do-nothing defaults of the two hooks.
void NoIdle() {}
void NoKeyHook(std::uint8_t& /*key*/) {}

// Monochrome for mode 7; a colour adapter too slow for direct writes would need the retrace
// wait, which only an adapter failing every probe does.
void DetectAdapter() {
    if (VideoModeNumber() == MonochromeMode) {
        Adapter = AdapterKind::Monochrome;
        SnowCheck = false;
    } else {
        Adapter = AdapterKind::Colour;
        SnowCheck = !AdapterIsEgaOrBetter();
    }
}

// A mouse is present when the driver's vector is set and its reset answers.
bool DetectMouse() {
    if (MouseVectorOffset() == 0) return false;
    return MouseReset() != 0;
}

}  // namespace

AdapterKind Adapter = AdapterKind::Colour;
bool SnowCheck = false;
std::uint8_t ScreenRows = 25;
bool MousePresent = false;
IdleProc IdleHook = NoIdle;
KeyHookProc KeyHook = NoKeyHook;
std::uint16_t StartupVideoMode = 0;
std::uint8_t StartupCursorStart = 0;
std::uint8_t StartupCursorEnd = 0;

// Detects the adapter and the mouse, records the start-up mode and cursor shape, and gives
// every toolkit setting its start value.
void InitScreenToolkit() {
    DetectAdapter();
    MousePresent = DetectMouse();
    IdleHook = NoIdle;
    KeyHook = NoKeyHook;
    // The save slots and the window stack start empty, as the program starts.
    StartupVideoMode = ConsoleModeWord();
    ScreenRows = static_cast<std::uint8_t>(ConsoleLastRow() + 1);
    std::uint8_t column = 0;
    std::uint8_t row = 0;
    ReadCursor(column, row, StartupCursorStart, StartupCursorEnd);
    ToolkitError = 0;
    HaltOnError = false;
    KeyClickOn = false;
    SetEditDefaults();  // after DetectAdapter: the label colours depend on the adapter kind
}

// True on a colour adapter.
bool IsColorScreen() {
    return Adapter == AdapterKind::Colour;
}

// Foreground in the low bits, background above; a monochrome screen has no light backgrounds,
// so they become black and black text on them light grey. Neither value is masked.
ColorAttr MakeAttr(std::uint8_t fg, std::uint8_t bg) {
    if (!IsColorScreen() && bg > 7) {
        bg = 0;
        if (fg == 0) fg = 7;
    }
    return static_cast<ColorAttr>(fg | (bg << 4));
}

// Returns to the 25-row form of the current mode and takes its row count.
void ResetTextMode() {
    SetTextMode(ConsoleModeWord() & 0xFF);
    ScreenRows = static_cast<std::uint8_t>(ConsoleLastRow() + 1);
}

// Gives back the start-up mode, with its extra rows, and the start-up cursor shape.
void RestoreStartupVideo() {
    SetTextMode(StartupVideoMode);
    SetCursorShape(StartupCursorStart, StartupCursorEnd);
}
