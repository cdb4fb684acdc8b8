// The toolkit's start-up on both adapter kinds, MakeAttr, and the two video-mode operations.
#include "platform/headless.h"
#include "screen/editor.h"
#include "screen/keyboard.h"
#include "screen/toolkit.h"
#include "screen/windows.h"
#include "tests/screen_picture.h"

namespace {

// Both MakeAttr tests walk the same table and differ only in which expected column they compare,
// so a new row needs its result for each adapter.
struct AttrCase {
    std::uint8_t fg;
    std::uint8_t bg;
    ColorAttr colour;      // on a colour adapter
    ColorAttr monochrome;  // on a monochrome adapter
};

// The colour column is the foreground plus sixteen times the background, cut to 8 bits: 14 + 8 *
// 16 = 0x8E, while 3 + 16 * 16 = 259 leaves 0x03. On monochrome a background above 7 becomes 0,
// and a foreground of 0 on it becomes 7 so that the text stays visible.
constexpr AttrCase AttrCases[] = {
    {14, 8, 0x8E, 0x0E},  // light background: black on mono
    {0, 8, 0x80, 0x07},   // black on light: light grey on black on mono
    {15, 8, 0x8F, 0x0F},
    {15, 1, 0x1F, 0x1F},
    {0, 7, 0x70, 0x70},  // inverse stays on mono
    {7, 0, 0x07, 0x07},
    {8, 0, 0x08, 0x08},
    {16, 0, 0x10, 0x10},  // a foreground above 15 reaches the background bits
    {0, 15, 0xF0, 0x07},
    {3, 16, 0x03, 0x03},  // background 16 is cut to 8 bits (and is a light one on mono)
};

void ExpectAttrs(bool colour) {
    for (const AttrCase& c : AttrCases) {
        EXPECT_EQ(MakeAttr(c.fg, c.bg), colour ? c.colour : c.monochrome)
            << "MakeAttr(" << int(c.fg) << ", " << int(c.bg) << ")";
    }
}

}  // namespace

FRESH_TEST(MakeAttr, ColourAdapter) {
    StartToolkit();
    ASSERT_TRUE(IsColorScreen());
    ExpectAttrs(true);
}

FRESH_TEST(MakeAttr, MonochromeAdapter) {
    // The adapter kind is chosen before StartToolkit, because the toolkit records it while
    // starting.
    HeadlessSetMonochrome(true);
    StartToolkit();
    ASSERT_FALSE(IsColorScreen());
    ExpectAttrs(false);
}

FRESH_TEST(InitScreenToolkit, RecordsAColourStartUp) {
    StartHeadless();
    BiosSetCursor(0, 9, 4);  // the start-up position is not kept, only the shape
    InitScreenToolkit();
    EXPECT_EQ(Adapter, AdapterKind::Colour);
    EXPECT_FALSE(SnowCheck);
    EXPECT_EQ(ScreenRows, 25);
    EXPECT_TRUE(MousePresent);
    EXPECT_EQ(StartupVideoMode, 3);
    EXPECT_EQ(StartupCursorStart, 6);
    EXPECT_EQ(StartupCursorEnd, 7);
}

FRESH_TEST(InitScreenToolkit, RecordsAMonochromeStartUpWithoutMouse) {
    HeadlessSetMonochrome(true);
    HeadlessSetMouse(false);
    StartHeadless();
    InitScreenToolkit();
    EXPECT_EQ(Adapter, AdapterKind::Monochrome);
    EXPECT_FALSE(SnowCheck);
    EXPECT_FALSE(MousePresent);
    EXPECT_EQ(StartupVideoMode, 7);
    EXPECT_EQ(StartupCursorStart, 11);
    EXPECT_EQ(StartupCursorEnd, 12);
}

FRESH_TEST(InitScreenToolkit, SetsEveryDefaultWhateverCameBefore) {
    StartHeadless();
    // Everything checked below first gets a value other than its default, so the test passes only
    // if the start-up really writes each one.
    ToolkitError = 7;
    HaltOnError = true;
    KeyClickOn = true;
    BeepOnError = true;
    IdleHook = nullptr;
    KeyHook = nullptr;
    InitScreenToolkit();
    EXPECT_EQ(ToolkitError, 0);
    EXPECT_FALSE(HaltOnError);
    EXPECT_FALSE(KeyClickOn);
    EXPECT_FALSE(BeepOnError);
    // These two stop the test on a null hook, since both hooks are called next.
    ASSERT_NE(IdleHook, nullptr);
    ASSERT_NE(KeyHook, nullptr);
    std::uint8_t key = 65;
    IdleHook();
    KeyHook(key);
    EXPECT_EQ(key, 65) << "the default key hook changes nothing";
    EXPECT_EQ(SavedSlotCount(), 0);
    EXPECT_EQ(WindowDepth(), 0);
    EXPECT_EQ(static_cast<std::uint8_t>(Edit.padChar), 176) << "editor defaults are set too";
}

FRESH_TEST(InitScreenToolkit, KeepsOnlyTheLowFourBitsOfAHiddenCursorShape) {
    StartHeadless();
    // The start line becomes 0x26, whose low four bits are 6. If the whole value were recorded,
    // restoring it would bring the hide bit back.
    BiosSetCursorShape(0x20 | 6, 7);  // the BIOS hide bit on the start line
    InitScreenToolkit();
    EXPECT_EQ(StartupCursorStart, 6);
    // Hiding the cursor first makes sure the shape checked below comes from the restore.
    CursorOff();
    RestoreStartupVideo();
    EXPECT_EQ(Console.cursorStart, 6) << "the restored cursor is visible";
    EXPECT_EQ(Console.cursorEnd, 7);
}

FRESH_TEST(VideoModes, FiftyRowStartUpIsReducedAndGivenBack) {
    StartHeadless();
    // The fifty-row mode has to be set before the toolkit starts, or 0x103 would not be recorded
    // as the start-up mode.
    SetTextMode(0x103);
    BiosSetCursorShape(5, 7);
    InitScreenToolkit();
    EXPECT_EQ(StartupVideoMode, 0x103);
    EXPECT_EQ(ScreenRows, 50);

    ResetTextMode();
    EXPECT_EQ(ScreenRows, 25);
    EXPECT_EQ(Console.rows, 25);
    EXPECT_EQ(ConsoleModeWord(), 3);
    CursorOff();
    // This mark shows later that going back to the start-up mode cleared the grid.
    Console.grid[0].ch = 'x';

    RestoreStartupVideo();
    EXPECT_EQ(ConsoleModeWord(), 0x103);
    EXPECT_EQ(Console.rows, 50);
    EXPECT_EQ(ScreenRows, 25) << "only ResetTextMode changes ScreenRows";
    EXPECT_EQ(Console.grid[0].ch, ' ') << "setting the mode clears the screen";
    EXPECT_EQ(Console.cursorStart, 5);
    EXPECT_EQ(Console.cursorEnd, 7);
}

// A monochrome screen has to stay in mode 7; a reset that set mode 3 regardless would turn it into
// a colour one.
FRESH_TEST(VideoModes, ResetTextModeKeepsMonochrome) {
    HeadlessSetMonochrome(true);
    StartToolkit();
    ResetTextMode();
    EXPECT_EQ(VideoModeNumber(), 7);
    EXPECT_EQ(ScreenRows, 25);
    EXPECT_FALSE(IsColorScreen());
}
