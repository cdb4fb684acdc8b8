// Save slots and the window stack: what they put back, their error codes, their memory, and
// the state they leave after a failure.
#include "platform/memory.h"
#include "platform/program.h"
#include "screen/boxes.h"
#include "screen/toolkit.h"
#include "screen/windows.h"
#include "tests/screen_picture.h"

namespace {

// It stands at namespace scope because the program body that sets it is a lambda without captures.
bool Reached = false;  // set by a program body after a call that should have ended it

// Pool bytes a window over the rectangle takes, measured by opening and closing it.
std::size_t WindowBytes(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2,
                        std::int16_t style) {
    // Taking the difference lets the helper work with other memory in use. The window must really
    // be kept: a refused one would measure 0 bytes, and CloseWindow would then close whatever
    // window lay beneath it.
    std::size_t before = PoolInUse();
    OpenWindow(x1, y1, x2, y2, 15, 1, style);
    std::size_t bytes = PoolInUse() - before;
    CloseWindow();
    return bytes;
}

}  // namespace

// ---- Save slots ------------------------------------------------------------------------------

FRESH_TEST(SaveSlots, RestoreGivesBackScreenAndCursorAsOftenAsAsked) {
    StartToolkit();
    DrawPattern();
    // The BIOS call takes row and column from 0, while ReadCursor counts from 1, so (4, 9) here is
    // column 10, row 5 in the check below.
    BiosSetCursor(0, 4, 9);
    SetCursorShape(3, 7);
    auto picture = GridSnapshot();
    SaveScreen(1);
    EXPECT_EQ(ToolkitError, 0);
    EXPECT_EQ(SavedSlotCount(), 1);

    // Each round spoils the picture, the cursor's place and its shape before restoring; the second
    // round shows that the first did not use the slot up.
    for (int round = 1; round <= 2; ++round) {
        FillBox(1, 1, 80, 25, 15, 4, 2);
        BiosSetCursor(0, 0, 0);
        CursorOff();
        RestoreScreen(1);
        EXPECT_EQ(ToolkitError, 0);
        EXPECT_EQ(GridSnapshot(), picture) << "round " << round;
        EXPECT_EQ(CursorNow(), (CursorState{10, 5, 3, 7})) << "round " << round;
    }
    EXPECT_EQ(SavedSlotCount(), 1) << "restoring keeps the slot";
}

FRESH_TEST(SaveSlots, NumbersOutsideOneToTwentyAreRefused) {
    StartToolkit();
    // 0 and 21 lie just outside the valid range and 255 is the largest value the type holds. The
    // same bad number gives a different error code for each operation, and restoring or discarding
    // treats it like an empty slot.
    for (std::uint8_t slot : {0, 21, 255}) {
        SaveScreen(slot);
        EXPECT_EQ(ToolkitError, ErrSlotNumber) << int(slot);
        RestoreScreen(slot);
        EXPECT_EQ(ToolkitError, ErrRestoreEmpty) << int(slot);
        DiscardScreen(slot);
        EXPECT_EQ(ToolkitError, ErrDiscardEmpty) << int(slot);
    }
    EXPECT_EQ(SavedSlotCount(), 0);
    EXPECT_EQ(PoolInUse(), 0u);
    SaveScreen(20);
    EXPECT_EQ(ToolkitError, 0) << "slot 20 is the last valid one";
}

FRESH_TEST(SaveSlots, EmptySlotsCannotBeRestoredOrDiscarded) {
    StartToolkit();
    DrawPattern();
    auto picture = GridSnapshot();
    RestoreScreen(5);
    EXPECT_EQ(ToolkitError, ErrRestoreEmpty);
    EXPECT_EQ(GridSnapshot(), picture);
    DiscardScreen(5);
    EXPECT_EQ(ToolkitError, ErrDiscardEmpty);

    // A slot that was filled and discarded must behave exactly like one never used, including the
    // error codes.
    SaveScreen(5);
    DiscardScreen(5);
    EXPECT_EQ(ToolkitError, 0);
    EXPECT_EQ(SavedSlotCount(), 0);
    EXPECT_EQ(PoolInUse(), 0u);
    RestoreScreen(5);
    EXPECT_EQ(ToolkitError, ErrRestoreEmpty);
    DiscardScreen(5);
    EXPECT_EQ(ToolkitError, ErrDiscardEmpty);
}

FRESH_TEST(SaveSlots, SavingAgainOverwritesInPlace) {
    StartToolkit();
    SaveScreen(3);
    std::size_t inUse = PoolInUse();
    DrawPattern();
    auto second = GridSnapshot();
    SaveScreen(3);
    EXPECT_EQ(SavedSlotCount(), 1);
    EXPECT_EQ(PoolInUse(), inUse) << "no new memory";
    // Setting the mode clears the screen, so the pattern can only come back from the slot.
    SetTextMode(3);
    RestoreScreen(3);
    EXPECT_EQ(GridSnapshot(), second);
}

FRESH_TEST(SaveSlots, SlotOfFiftyRowsIsMadeAgainAtTwentyFive) {
    StartHeadless();
    // The mode is set before the toolkit starts so that the first save covers fifty rows.
    SetTextMode(0x103);
    InitScreenToolkit();
    SaveScreen(2);
    std::size_t tall = PoolInUse();
    ResetTextMode();
    SaveScreen(2);
    EXPECT_EQ(ToolkitError, 0);
    EXPECT_EQ(SavedSlotCount(), 1);
    // A row takes 80 cells of 2 bytes, or 160 bytes. The slot shrinks from 50 rows to 25, which
    // gives back 25 * 160 = 4000 bytes; keeping the old block would make the difference 0.
    EXPECT_EQ(tall - PoolInUse(), 25u * 160u);
}

FRESH_TEST(SaveSlots, StartUpScreenOfFiftyRowsComesBackWhole) {
    StartHeadless();
    SetTextMode(0x103);
    InitScreenToolkit();
    DrawPattern();
    auto startUp = GridSnapshot();
    ASSERT_EQ(startUp.size(), 50u * 80u);
    SaveScreen(1);
    ResetTextMode();
    FillBox(1, 1, 80, 25, 7, 8, 0);
    RestoreScreen(1);  // at 25 rows only the first 25 come back
    // The snapshot has 4000 cells, of which the first 2000 are the 25 rows that fit the current
    // mode.
    EXPECT_EQ(GridSnapshot(),
              std::vector<std::uint16_t>(startUp.begin(), startUp.begin() + 25 * 80));

    // Back at fifty rows the screen is blank, and the same slot must still hold the lower half
    // that the first restore could not show.
    RestoreStartupVideo();
    RestoreScreen(1);
    EXPECT_EQ(GridSnapshot(), startUp);
}

FRESH_TEST(SaveSlots, MemoryRefusalLeavesTheSlotEmpty) {
    StartToolkit();
    SaveScreen(4);
    // The size is measured from a real save, so the limits below follow any change in what a slot
    // takes.
    std::size_t needed = PoolInUse();
    DiscardScreen(4);

    // The last limit is one byte short of a whole slot. A pool back at 0 after each refusal shows
    // that nothing allocated on the way is left behind.
    for (std::size_t limit : {std::size_t{0}, std::size_t{40}, needed - 1}) {
        SetPoolLimit(limit);
        SaveScreen(4);
        EXPECT_EQ(ToolkitError, ErrNoMemory) << "limit " << limit;
        EXPECT_EQ(SavedSlotCount(), 0) << "limit " << limit;
        EXPECT_EQ(PoolInUse(), 0u) << "limit " << limit;
        RestoreScreen(4);
        EXPECT_EQ(ToolkitError, ErrRestoreEmpty) << "limit " << limit;
    }
    SetPoolLimit(needed);  // a request equal to the largest block succeeds
    SaveScreen(4);
    EXPECT_EQ(ToolkitError, 0);
    EXPECT_EQ(SavedSlotCount(), 1);
}

FRESH_TEST(SaveSlots, HaltOnErrorEndsTheProgram) {
    StartToolkit();
    int code = RunAsProgram([] {
        // With this set, the refused SaveScreen ends the program itself and the line after it is
        // not reached.
        HaltOnError = true;
        SaveScreen(0);
        Reached = true;
    });
    // The exit code stays 0 even though an error ended the program; the cause is found only in
    // ToolkitError.
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(Reached);
    EXPECT_EQ(ToolkitError, ErrSlotNumber);
}

// ---- Windows ---------------------------------------------------------------------------------

FRESH_TEST(Windows, ShadowedWindowDrawsAndPutsEverythingBack) {
    StartToolkit();
    DrawPattern();
    BiosSetCursor(0, 2, 3);
    SetCursorShape(6, 7);
    auto picture = GridSnapshot();

    // Style 5 is frame style 0 with a shadow. The shadow lies one column right and one row down:
    // column 31 from row 6, and row 11 from column 11 to 31.
    OpenWindow(10, 5, 30, 10, 15, 1, 5);
    EXPECT_EQ(ToolkitError, 0);
    EXPECT_EQ(WindowDepth(), 1);
    for (int row = 5; row <= 10; ++row)
        EXPECT_EQ(TextPicture(10, row, 30, row), std::string(21, ' '));
    std::map<std::uint8_t, char> legend = {{0x1F, 'w'}, {0x08, 's'}};
    // DrawPattern uses the attributes 0x10 to 0x16, so a dot means an untouched cell and a
    // question mark would mean an unexpected colour.
    for (std::uint8_t a = 0x10; a <= 0x16; ++a) legend[a] = '.';
    EXPECT_EQ(AttrPicture(9, 4, 32, 12, legend),
              "........................\n"
              ".wwwwwwwwwwwwwwwwwwwww..\n"
              ".wwwwwwwwwwwwwwwwwwwwws.\n"
              ".wwwwwwwwwwwwwwwwwwwwws.\n"
              ".wwwwwwwwwwwwwwwwwwwwws.\n"
              ".wwwwwwwwwwwwwwwwwwwwws.\n"
              ".wwwwwwwwwwwwwwwwwwwwws.\n"
              "..sssssssssssssssssssss.\n"
              "........................");
    // The cursor is moved and hidden while the window is open, so closing has to bring back both
    // its place and its shape.
    BiosSetCursor(0, 20, 20);
    CursorOff();

    CloseWindow();
    EXPECT_EQ(ToolkitError, 0);
    EXPECT_EQ(WindowDepth(), 0);
    EXPECT_EQ(GridSnapshot(), picture);
    EXPECT_EQ(CursorNow(), (CursorState{4, 3, 6, 7}));
    EXPECT_EQ(PoolInUse(), 0u);
}

FRESH_TEST(Windows, ShadowWidensTheSavedAreaByAColumnAndARow) {
    StartToolkit();
    std::size_t plain = WindowBytes(10, 5, 30, 10, 0);
    std::size_t shadowed = WindowBytes(10, 5, 30, 10, 5);
    // The window is 21 by 6 cells and its saved area with the shadow 22 by 7, so the difference is
    // 154 - 126 = 28 cells.
    EXPECT_EQ(shadowed - plain, (22u * 7u - 21u * 6u) * sizeof(Cell));
}

FRESH_TEST(Windows, WhichStylesGetAShadowAndWhichFrame) {
    StartToolkit();
    struct Case {
        std::int16_t x1;
        std::int16_t style;
        bool shadowed;
        std::uint8_t corner;  // the top-left piece drawn
    };
    // Styles 5 to 9 stand for frames 0 to 4 with a shadow, but only when the left column is below
    // 79. Otherwise the number is used as it is, and one that names no frame becomes the frame
    // character itself.
    const Case cases[] = {
        {10, 5, true, 32},    // style 0 with a shadow
        {10, 6, true, 218},   // style 1 with a shadow
        {78, 9, true, 213},   // style 4 with a shadow; 78 is still left of 79
        {79, 7, false, 7},    // not shadowed at column 79: a frame of character 7
        {10, 4, false, 213},  // style 4 as it is
        {10, 10, false, 10},  // above 9: no shadow, a frame of character 10
    };
    for (const Case& c : cases) {
        SetTextMode(3);
        std::size_t plain = WindowBytes(c.x1, 3, static_cast<std::int16_t>(c.x1 + 1), 5, 0);
        OpenWindow(c.x1, 3, static_cast<std::int16_t>(c.x1 + 1), 5, 15, 1, c.style);
        // Style 0 over the same rectangle saves no shadow cells, so using more than that means the
        // saved area was widened.
        EXPECT_EQ(PoolInUse() > plain, c.shadowed) << "style " << c.style << " at " << c.x1;
        EXPECT_EQ(CellAt(c.x1, 3).ch, c.corner) << "style " << c.style << " at " << c.x1;
        // This is the cell just right of the window, one row below its top, where a shadow begins.
        // For the window at column 79 it is "column 81", which is column 1 of row 5.
        EXPECT_EQ(CellAt(c.x1 + 2, 4).attr == 0x08, c.shadowed) << "style " << c.style;
        CloseWindow();
    }
}

FRESH_TEST(Windows, ShadowBeyondTheEdgesIsSavedAndPutBackByTheRunRules) {
    StartToolkit();
    DrawPattern();
    auto picture = GridSnapshot();
    OpenWindow(70, 20, 80, 25, 15, 1, 5);
    // "Column 81" of rows 21..25 is column 1 of the next row; row 26 lies outside.
    EXPECT_NE(CellAt(1, 21).attr, 0x08);
    for (int row = 22; row <= 25; ++row) EXPECT_EQ(CellAt(1, row).attr, 0x08) << row;
    EXPECT_NE(CellAt(2, 22).attr, 0x08);
    // The shadow cells that ran over to the left edge lie far from the window, yet closing must
    // put them back too.
    CloseWindow();
    EXPECT_EQ(GridSnapshot(), picture);
}

FRESH_TEST(Windows, NestedWindowsCloseInReverseOrder) {
    StartToolkit();
    DrawPattern();
    BiosSetCursor(0, 0, 0);
    auto original = GridSnapshot();
    OpenWindow(5, 5, 20, 10, 15, 1, 1);
    // The cursor moves between the two openings, so each window records a different place: column
    // 7 for the second and column 1 for the first.
    BiosSetCursor(0, 6, 6);
    auto withFirst = GridSnapshot();
    OpenWindow(10, 8, 30, 15, 14, 4, 2);
    EXPECT_EQ(WindowDepth(), 2);

    CloseWindow();
    EXPECT_EQ(GridSnapshot(), withFirst);
    EXPECT_EQ(CursorNow().column, 7);
    CloseWindow();
    EXPECT_EQ(GridSnapshot(), original);
    EXPECT_EQ(CursorNow().column, 1);
}

FRESH_TEST(Windows, ThirtyFirstWindowIsDrawnButNotKept) {
    StartToolkit();
    DrawPattern();
    auto original = GridSnapshot();
    // Neighbouring windows get different backgrounds, which lets the check after the close tell
    // which one is on top.
    for (int i = 0; i < MaxWindows; ++i) {
        OpenWindow(1, 1, 10, 3, 15, static_cast<std::int16_t>(i % 8), 0);
        ASSERT_EQ(ToolkitError, 0) << "window " << i + 1;
    }
    OpenWindow(50, 10, 60, 12, 14, 4, 1);
    EXPECT_EQ(ToolkitError, ErrTooManyWindows);
    EXPECT_EQ(WindowDepth(), MaxWindows);
    EXPECT_EQ(CellAt(50, 10).ch, 218) << "the box is drawn all the same";

    CloseWindow();  // closes the thirtieth; the thirty-first has no entry to put back
    EXPECT_EQ(ToolkitError, 0);
    EXPECT_EQ(WindowDepth(), MaxWindows - 1);
    EXPECT_EQ(CellAt(50, 10).ch, 218);
    // The twenty-ninth window was opened with i = 28 and so has background 4; the closed thirtieth
    // had 29 % 8 = 5.
    EXPECT_EQ(CellAt(1, 1).attr, MakeAttr(15, 28 % 8)) << "the twenty-ninth window shows";
    while (WindowDepth() > 0) CloseWindow();
    EXPECT_EQ(CellAt(1, 1).ch, original[0] & 0xFF);
    EXPECT_EQ(PoolInUse(), 0u);
}

FRESH_TEST(Windows, CloseWithNothingOpenChangesNothing) {
    StartToolkit();
    DrawPattern();
    BiosSetCursor(0, 7, 7);
    auto picture = GridSnapshot();
    // This leaves an error behind on purpose, to show that closing with an empty stack still
    // resets ToolkitError to 0.
    RestoreScreen(9);
    ASSERT_EQ(ToolkitError, ErrRestoreEmpty);
    CloseWindow();
    EXPECT_EQ(ToolkitError, 0);
    EXPECT_EQ(GridSnapshot(), picture);
    EXPECT_EQ(CursorNow().column, 8);
}

FRESH_TEST(Windows, MemoryRefusalPushesNothingButStillDraws) {
    StartToolkit();
    // A window of one cell costs its bookkeeping plus that cell, so subtracting the cell leaves
    // the bookkeeping alone.
    std::size_t oneCell = WindowBytes(5, 5, 5, 5, 0);
    std::size_t record = oneCell - sizeof(Cell);

    // The first limit refuses everything. The second has room for the bookkeeping but not for the
    // 200 bytes of cells, so whatever was taken first must be given back.
    for (std::size_t limit : {std::size_t{0}, record + 10}) {
        // Clearing the screen keeps the previous round's box from passing for this round's.
        SetTextMode(3);
        SetPoolLimit(limit);
        OpenWindow(1, 1, 10, 10, 14, 4, 1);  // 200 bytes of cells
        EXPECT_EQ(ToolkitError, ErrNoMemory) << "limit " << limit;
        EXPECT_EQ(WindowDepth(), 0) << "limit " << limit;
        EXPECT_EQ(PoolInUse(), 0u) << "limit " << limit;
        EXPECT_EQ(CellAt(1, 1).ch, 218) << "limit " << limit;
    }

    // A refused window on top of a kept one: the next close puts back the kept one's area.
    SetPoolLimit(SIZE_MAX);
    DrawPattern();
    auto original = GridSnapshot();
    OpenWindow(20, 5, 40, 10, 15, 1, 1);
    // Limiting the pool to what is already in use makes the next request fail while the first
    // window stays kept.
    SetPoolLimit(PoolInUse());
    OpenWindow(30, 8, 50, 12, 14, 4, 2);
    EXPECT_EQ(ToolkitError, ErrNoMemory);
    CloseWindow();
    EXPECT_EQ(WindowDepth(), 0);
    // Column 30 of row 8 lies in both boxes, so closing the first window puts the pattern back
    // there. The refused box saved nothing, so its corner at column 50, row 12 has nothing to
    // replace it.
    EXPECT_EQ(CellAt(30, 8).ch, original[(8 - 1) * 80 + 29] & 0xFF) << "inside the kept area";
    EXPECT_EQ(CellAt(50, 12).ch, 188) << "outside it the refused box stays";
}
