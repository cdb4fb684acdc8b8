// Cursor moves with and without the range test, reading back, and the preset shapes on both
// adapter kinds.
#include "platform/headless.h"
#include "tests/screen_picture.h"

namespace {

// The three presets on one adapter kind: what ReadCursor gives after each.
void ExpectPresets(std::uint8_t underlineStart, std::uint8_t underlineEnd, std::uint8_t halfStart,
                   std::uint8_t halfEnd) {
    const struct {
        const char* name;
        void (*preset)();
        std::uint8_t start, end;
    } cases[] = {
        {"CursorUnderline", CursorUnderline, underlineStart, underlineEnd},
        {"CursorHalfBlock", CursorHalfBlock, halfStart, halfEnd},
        {"CursorOff", CursorOff, 14, 0},
    };
    for (const auto& c : cases) {
        // A shape that no preset uses is set first, so a preset that did nothing could not pass on
        // the shape left by the one before.
        SetCursorShape(1, 2);
        c.preset();
        CursorState now = CursorNow();
        EXPECT_EQ(now.start, c.start) << c.name;
        EXPECT_EQ(now.end, c.end) << c.name;
    }
}

}  // namespace

FRESH_TEST(Cursor, MoveCursorStaysOnTheScreen) {
    StartToolkit();
    struct Case {
        std::uint8_t column, row;
        bool moves;
    };
    const Case cases[] = {{1, 1, true},   {80, 25, true}, {81, 1, false},   {0, 5, false},
                          {1, 26, false}, {5, 0, false},  {255, 255, false}};
    for (const Case& c : cases) {
        // Both coordinates start away from the edges, so a refused move shows as (40, 12) and a
        // half-done move would show too.
        PlaceCursor(40, 12);
        MoveCursor(c.column, c.row);
        CursorState now = CursorNow();
        // The shape is copied from the reading itself, which leaves only the position to be
        // compared.
        CursorState expected = c.moves ? CursorState{c.column, c.row, now.start, now.end}
                                       : CursorState{40, 12, now.start, now.end};
        EXPECT_EQ(now, expected) << "MoveCursor(" << int(c.column) << ", " << int(c.row) << ")";
    }
}

FRESH_TEST(Cursor, MoveCursorChecksTheToolkitsRowCount) {
    StartHeadless();
    SetTextMode(0x103);
    InitScreenToolkit();
    // Row 50 passes here, so the limit is not a fixed 25. Once ResetTextMode has run, row 26 is
    // already too far.
    MoveCursor(3, 50);
    EXPECT_EQ(CursorNow().row, 50);
    ResetTextMode();
    MoveCursor(3, 26);
    EXPECT_EQ(CursorNow().row, 1) << "the cursor stays where the mode put it";
}

FRESH_TEST(Cursor, PlaceCursorHasNoRangeTest) {
    StartToolkit();
    PlaceCursor(81, 30);
    // Console counts from 0 and the cursor calls count from 1, so column 81 is stored as 80 and
    // read back as 81.
    EXPECT_EQ(Console.cursorColumn, 80);
    EXPECT_EQ(Console.cursorRow, 29);
    EXPECT_EQ(CursorNow().column, 81);
    EXPECT_EQ(CursorNow().row, 30);
}

FRESH_TEST(Cursor, ReadCursorKeepsFourBitsOfEachLine) {
    StartToolkit();
    // 26h and 17h are cut to their low four bits, 6 and 7.
    BiosSetCursorShape(0x20 | 6, 0x17);
    CursorState now = CursorNow();
    EXPECT_EQ(now.start, 6);
    EXPECT_EQ(now.end, 7);
}

FRESH_TEST(Cursor, ShapeSavedBeforeCursorOffComesBack) {
    StartToolkit();
    CursorUnderline();
    // The shape has to be read before CursorOff, which replaces it with 14 and 0.
    CursorState saved = CursorNow();
    CursorOff();
    EXPECT_GT(Console.cursorStart, Console.cursorEnd) << "a start below the end hides it";
    SetCursorShape(saved.start, saved.end);
    EXPECT_EQ(CursorNow(), saved);
}

FRESH_TEST(Cursor, PresetsOnColour) {
    StartToolkit();
    ExpectPresets(6, 7, 4, 7);
}

FRESH_TEST(Cursor, PresetsOnMonochrome) {
    // The adapter kind is set before StartToolkit, so the toolkit starts on a monochrome screen.
    HeadlessSetMonochrome(true);
    StartToolkit();
    ExpectPresets(12, 13, 8, 13);
}
