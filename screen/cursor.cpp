// Cursor control over the BIOS cursor services. Positions are 1-based here and 0-based in the
// BIOS; shapes are a start and an end scan line (0..7 in a colour cell, 0..13 in a monochrome
// one), read back with only their low four bits, so the BIOS hide bit never comes back. No state
// of its own.
#include "screen/cursor.h"

#include "platform/console.h"
#include "screen/video.h"

namespace {

constexpr std::uint8_t ConsolePage = 0;      // the console's own moves go to page 0
constexpr std::uint8_t ScanLineMask = 0x0F;  // what a shape read back keeps of each line

// The preset shapes: start and end scan line on each adapter kind.
struct CursorPreset {
    std::uint8_t colourStart;
    std::uint8_t colourEnd;
    std::uint8_t monoStart;
    std::uint8_t monoEnd;
};

constexpr CursorPreset UnderlineShape = {6, 7, 12, 13};
constexpr CursorPreset HalfBlockShape = {4, 7, 8, 13};
constexpr std::uint8_t HiddenStart = 14;  // above the end line: no cursor on either kind
constexpr std::uint8_t HiddenEnd = 0;

void SetPreset(const CursorPreset& preset) {
    if (IsColorScreen()) {
        SetCursorShape(preset.colourStart, preset.colourEnd);
    } else {
        SetCursorShape(preset.monoStart, preset.monoEnd);
    }
}

}  // namespace

// Moves the cursor as the console does: only to a cell of the screen.
void MoveCursor(std::uint8_t column, std::uint8_t row) {
    if (column < 1 || column > GridColumns || row < 1 || row > ScreenRows) return;
    BiosSetCursor(ConsolePage, static_cast<std::uint8_t>(row - 1),
                  static_cast<std::uint8_t>(column - 1));
}

// Puts the cursor back where it was read, without a range test.
void PlaceCursor(std::uint8_t column, std::uint8_t row) {
    BiosSetCursor(ActivePage(), static_cast<std::uint8_t>(row - 1),
                  static_cast<std::uint8_t>(column - 1));
}

// The cursor of the active page: 1-based position, 4-bit scan lines.
void ReadCursor(std::uint8_t& column, std::uint8_t& row, std::uint8_t& start, std::uint8_t& end) {
    std::uint8_t biosRow = 0;
    std::uint8_t biosColumn = 0;
    std::uint8_t biosStart = 0;
    std::uint8_t biosEnd = 0;
    BiosReadCursor(ActivePage(), biosRow, biosColumn, biosStart, biosEnd);
    column = static_cast<std::uint8_t>(biosColumn + 1);
    row = static_cast<std::uint8_t>(biosRow + 1);
    start = biosStart & ScanLineMask;
    end = biosEnd & ScanLineMask;
}

void SetCursorShape(std::uint8_t start, std::uint8_t end) {
    BiosSetCursorShape(start, end);
}

void CursorUnderline() {
    SetPreset(UnderlineShape);
}
void CursorHalfBlock() {
    SetPreset(HalfBlockShape);
}
void CursorOff() {
    SetCursorShape(HiddenStart, HiddenEnd);
}
