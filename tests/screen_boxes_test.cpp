// Frames of every style, degenerate boxes, the drop shadow at the screen's edges, and filled
// boxes.
#include "screen/boxes.h"
#include "tests/screen_picture.h"

namespace {

// The pattern's attributes read as '.', the frame's 1Fh as 'f', the shadow's 08h as 's'.
std::map<std::uint8_t, char> ShadowLegend() {
    std::map<std::uint8_t, char> legend = {{0x1F, 'f'}, {0x08, 's'}};
    // The seven attributes 10h to 16h share one sign, so a picture tells apart just frame, shadow
    // and untouched cells.
    for (std::uint8_t a = 0x10; a <= 0x16; ++a) legend[a] = '.';
    return legend;
}

}  // namespace

FRESH_TEST(DrawBox, EveryStyleHasItsPieces) {
    StartToolkit();
    struct Case {
        std::int16_t style;
        const char* picture;  // columns 1..6, rows 1..5 after a box (2, 2)-(5, 4)
    };
    // Styles 5 and 6 give the same pieces as 1 and 2; what they add is the shadow tested below.
    // The values outside 1..6 draw with the character of their low 8 bits: -37 + 256 = 219, so
    // both cases show the solid block.
    const Case cases[] = {
        {1, "      \n ┌──┐ \n │  │ \n └──┘ \n      "},
        {2, "      \n ╔══╗ \n ║  ║ \n ╚══╝ \n      "},
        {3, "      \n ╓──╖ \n ║  ║ \n ╙──╜ \n      "},
        {4, "      \n ╒══╕ \n │  │ \n ╘══╛ \n      "},
        {5, "      \n ┌──┐ \n │  │ \n └──┘ \n      "},
        {6, "      \n ╔══╗ \n ║  ║ \n ╚══╝ \n      "},
        {219, "      \n ████ \n █  █ \n ████ \n      "},
        {7, "      \n •••• \n •  • \n •••• \n      "},
        {-37, "      \n ████ \n █  █ \n ████ \n      "},  // low 8 bits: 219
    };
    for (const Case& c : cases) {
        // Setting the mode again blanks the grid, so the empty border in a picture cannot hold
        // pieces of the frame before.
        SetTextMode(3);
        DrawBox(2, 2, 5, 4, 15, 1, c.style);
        EXPECT_EQ(TextPicture(1, 1, 6, 5), c.picture) << "style " << c.style;
        EXPECT_EQ(CellAt(2, 2).attr, 0x1F) << "style " << c.style;
    }
}

FRESH_TEST(DrawBox, StyleZeroIsBlanksAndOnlyZeroIs) {
    StartToolkit();
    DrawPattern();
    // GridRow counts rows from 1 but this copy counts from 0, so before[2] is row 3. Within a row,
    // index 1 is column 2.
    auto before = GridText();
    DrawBox(2, 2, 5, 4, 15, 1, 0);
    EXPECT_EQ(GridRow(2).substr(1, 4), "    ");
    EXPECT_EQ(GridRow(4).substr(1, 4), "    ");
    EXPECT_EQ(GridRow(3)[1], ' ');
    EXPECT_EQ(GridRow(3)[4], ' ');
    EXPECT_EQ(GridRow(3).substr(2, 2), before[2].substr(2, 2)) << "the interior stays";
    EXPECT_EQ(AttrPicture(2, 2, 5, 4, ShadowLegend()), "ffff\nf..f\nffff");
    // The test for blanks has to see the whole value: after the cut to 8 bits, 256 could not be
    // told from style 0.
    DrawBox(2, 2, 5, 4, 15, 1, 256);  // low 8 bits 0: a frame of character 0, not of blanks
    EXPECT_EQ(CellAt(2, 2).ch, 0);
    EXPECT_EQ(CellAt(5, 3).ch, 0);
    EXPECT_EQ(CellAt(5, 4).ch, 0);
}

FRESH_TEST(DrawBox, DegenerateWidthsAndHeights) {
    StartToolkit();
    struct Case {
        const char* name;
        std::int16_t x2, y2;  // with (x1, y1) = (2, 2)
        const char* picture;  // columns 1..6, rows 1..5
    };
    // The horizontal run is x2 - x1 - 1 pieces long, 0 for width 2, and the bottom row covers the
    // top one. Height 1 therefore shows the bottom pieces alone, and one cell ends as the bottom
    // right corner with the extra run piece at column 3.
    const Case cases[] = {
        {"width 2", 3, 4, "      \n ┌┐   \n ││   \n └┘   \n      "},
        // The run of -1 = 255 gives one piece at x1 + 1; the right corner covers the left one.
        {"width 1", 2, 4, "      \n ┐─   \n │    \n ┘─   \n      "},
        {"height 2", 5, 3, "      \n ┌──┐ \n └──┘ \n      \n      "},
        {"height 1", 5, 2, "      \n └──┘ \n      \n      \n      "},
        {"one cell", 2, 2, "      \n ┘─   \n      \n      \n      "},
    };
    for (const Case& c : cases) {
        SetTextMode(3);
        DrawBox(2, 2, c.x2, c.y2, 7, 0, 1);
        EXPECT_EQ(TextPicture(1, 1, 6, 5), c.picture) << c.name;
    }
}

FRESH_TEST(DrawBox, ShadowLiesOneDownAndOneRight) {
    StartToolkit();
    DrawPattern();
    auto before = GridText();
    DrawBox(10, 5, 30, 10, 15, 1, 5);
    // The picture covers columns 9..32. The right shadow is column 31 on rows 6..10, the bottom
    // shadow is row 11 from column 11 to 31.
    EXPECT_EQ(AttrPicture(9, 4, 32, 12, ShadowLegend()),
              "........................\n"
              ".fffffffffffffffffffff..\n"
              ".f...................fs.\n"
              ".f...................fs.\n"
              ".f...................fs.\n"
              ".f...................fs.\n"
              ".fffffffffffffffffffffs.\n"
              "..sssssssssssssssssssss.\n"
              "........................");
    // The shadow changes attributes only: the characters under it are as before.
    EXPECT_EQ(GridRow(11), before[10]);
    for (int row = 6; row <= 10; ++row) EXPECT_EQ(GridRow(row)[30], before[row - 1][30]) << row;
}

FRESH_TEST(DrawBox, NoBottomShadowOnTheRowAboveTheLast) {
    StartToolkit();
    DrawPattern();
    DrawBox(10, 20, 30, 24, 15, 1, 6);
    // The right shadow still goes one row below the box, so column 31 of row 25 is 's' although
    // the bottom run is left out.
    EXPECT_EQ(AttrPicture(29, 20, 32, 25, ShadowLegend()),
              "ff..\n"
              ".fs.\n"
              ".fs.\n"
              ".fs.\n"
              "ffs.\n"
              "..s.");
    EXPECT_EQ(AttrPicture(11, 25, 30, 25, ShadowLegend()), std::string(20, '.'));
}

FRESH_TEST(DrawBox, BottomShadowAtColumnEightyRunsOnToTheNextRow) {
    StartToolkit();
    DrawPattern();
    DrawBox(60, 5, 80, 10, 15, 1, 5);
    // No right shadow column; the bottom shadow covers columns 61..80 of row 11 and then
    // "column 81", the first cell of row 12.
    EXPECT_EQ(AttrPicture(59, 11, 80, 11, ShadowLegend()), ".." + std::string(20, 's'));
    // A right shadow written at column 81 would show in column 1 of the following rows. Rows 6..11
    // staying '.' prove that it is skipped and not wrapped.
    EXPECT_EQ(AttrPicture(1, 6, 2, 12, ShadowLegend()), "..\n..\n..\n..\n..\n..\ns.");
}

FRESH_TEST(FillBox, WholeScreenStyleZeroBlanksEverything) {
    StartToolkit();
    DrawPattern();
    // Background 8 sets the attribute's top bit: 8 * 16 + 7 = 87h.
    FillBox(1, 1, 80, 25, 7, 8, 0);
    for (int row = 1; row <= 25; ++row) {
        ASSERT_EQ(GridRow(row), std::string(80, ' ')) << "row " << row;
        ASSERT_EQ(AttrPicture(1, row, 80, row, {{0x87, 'g'}}), std::string(80, 'g'))
            << "row " << row;
    }
}

FRESH_TEST(FillBox, BlanksTheInteriorInTheBoxColours) {
    StartToolkit();
    DrawPattern();
    FillBox(2, 2, 6, 5, 14, 4, 1);
    EXPECT_EQ(TextPicture(2, 2, 6, 5), "┌───┐\n│   │\n│   │\n└───┘");
    EXPECT_EQ(AttrPicture(2, 2, 6, 5, {{0x4E, 'y'}}), "yyyyy\nyyyyy\nyyyyy\nyyyyy");
    EXPECT_NE(CellAt(7, 3).ch, ' ');
}

FRESH_TEST(ClearInterior, StopsAtColumnEighty) {
    StartToolkit();
    DrawPattern();
    std::uint8_t nextRowFirst = CellAt(1, 4).ch;
    // Columns 70..80 are the 11 cells to blank. Columns 81..85 are dropped here, whereas the
    // shadow run of DrawBox goes on in the next row.
    ClearInterior(70, 3, 85, 3, 15, 1);
    EXPECT_EQ(TextPicture(69, 3, 80, 3).substr(1), std::string(11, ' '));
    EXPECT_EQ(CellAt(80, 3).attr, 0x1F);
    EXPECT_EQ(CellAt(1, 4).ch, nextRowFirst);
    EXPECT_NE(CellAt(69, 3).ch, ' ');
}
