// Video setup and colour attributes. The state here is fixed once by InitScreenToolkit: the
// adapter kind (monochrome for mode 7, colour otherwise), SnowCheck, and the start-up mode word
// and cursor shape (4-bit scan lines). ScreenRows, the text rows the save slots hold, changes
// only in ResetTextMode.
#include "screen/video.h"

#include "platform/console.h"

namespace {

constexpr std::uint8_t MonochromeMode = 7;

}  // namespace

AdapterKind Adapter = AdapterKind::Colour;
bool SnowCheck = false;
std::uint8_t ScreenRows = 25;
std::uint16_t StartupVideoMode = 0;
std::uint8_t StartupCursorStart = 0;
std::uint8_t StartupCursorEnd = 0;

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
