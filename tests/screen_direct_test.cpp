// Direct cell writes: runs that go on at the next row, cells outside the grid skipped (and read
// as blanks), the centring rule, rectangles, and the three text helpers.
#include "screen/direct.h"
#include "screen/windows.h"
#include "tests/screen_picture.h"

namespace {

// Each character is its own index modulo 10, so a picture shows which part of a run was cut off or
// skipped.
std::string Digits(int length) {
    std::string text;
    for (int i = 0; i < length; ++i) text += static_cast<char>('0' + i % 10);
    return text;
}

}  // namespace

FRESH_TEST(DirectWrites, RunGoesOnAtColumnOneOfTheNextRow) {
    StartToolkit();
    WriteAt(11, 3, 15, 1, std::string(100, 'x'));  // cut to 80: 70 on row 3, 10 on row 4
    EXPECT_EQ(GridRow(3), std::string(10, ' ') + std::string(70, 'x'));
    EXPECT_EQ(GridRow(4), std::string(10, 'x') + std::string(70, ' '));
    EXPECT_EQ(CellAt(80, 3).attr, 0x1F);
    EXPECT_EQ(CellAt(10, 4).attr, 0x1F);
    // Without the cut to 80 the run would go on to column 30 of row 4; this cell keeping 07h shows
    // where it ended.
    EXPECT_EQ(CellAt(11, 4).attr, 0x07);
}

FRESH_TEST(DirectWrites, EmptyTextWritesNothing) {
    StartToolkit();
    DrawPattern();
    // The pattern is drawn first, so that a stray blank or attribute would change the snapshot.
    auto before = GridSnapshot();
    WriteAt(5, 5, 15, 1, "");
    PutText(1, 1, 0x1F, "");
    PutChars(1, 1, "");
    PutAttrs(1, 1, 0x1F, 0);
    EXPECT_EQ(GridSnapshot(), before);
}

FRESH_TEST(DirectWrites, CellsOutsideTheGridAreSkipped) {
    StartToolkit();
    PutText(75, 25, 0x1F, "ABCDEFGHIJ");  // six fit, four would be row 26
    EXPECT_EQ(TextPicture(75, 25, 80, 25), "ABCDEF");
    // A cell's place counts from 0 as (row - 1) * 80 + column - 1. Column 0 of row 1 gives -1, so
    // '<' is skipped and 'a' lands in the first cell.
    PutText(0, 1, 0x1F, "<abc");  // column 0 of row 1 lies before the first cell
    EXPECT_EQ(TextPicture(1, 1, 3, 1), "abc");
    // The run starts at place -80, so 80 digits are skipped. Digits 80 to 84 read 0 to 4 and cover
    // the "abc" written above.
    PutText(1, 0, 0x2F, Digits(85));  // row 0: only the last five reach row 1
    EXPECT_EQ(TextPicture(1, 1, 6, 1), "01234 ");
    EXPECT_EQ(CellAt(5, 1).attr, 0x2F);
    EXPECT_EQ(CellAt(6, 1).attr, 0x07);
    PutAttrs(1, 1, 0x4E, 0xFFFF);  // a long count stops at the grid's end
    EXPECT_EQ(CellAt(80, 25).attr, 0x4E);
    // The attribute run passed over this cell, but its character is still the 'F' from the first
    // write.
    EXPECT_EQ(CellAt(80, 25).ch, 'F');
}

FRESH_TEST(DirectWrites, ColumnZeroIsTheLastCellOfTheRowAbove) {
    StartToolkit();
    // The place is 5 * 80 + 0 - 1 = 399, which is column 80 of row 5. It lies inside the grid, so
    // nothing is skipped.
    PutText(0, 6, 0x1F, "ab");
    EXPECT_EQ(CellAt(80, 5).ch, 'a');
    EXPECT_EQ(CellAt(1, 6).ch, 'b');
}

FRESH_TEST(DirectWrites, CharsAndAttrsChangeOnlyTheirOwnHalf) {
    StartToolkit();
    PutText(1, 2, 0x1F, "hello");
    PutChars(2, 2, "EL");
    PutAttrs(4, 2, 0x4E, 2);
    EXPECT_EQ(TextPicture(1, 2, 6, 2), "hELlo ");
    EXPECT_EQ(AttrPicture(1, 2, 6, 2, {{0x1F, 'w'}, {0x4E, 'r'}, {0x07, '.'}}), "wwwrr.");
}

FRESH_TEST(DirectWrites, EveryWriteMarksTheGridWritten) {
    StartToolkit();
    Cell cells[3] = {{'x', 0x1F}, {'y', 0x1F}, {'z', 0x1F}};
    const std::pair<const char*, void (*)()> writes[] = {
        {"PutText", [] { PutText(1, 1, 0x1F, "a"); }},
        {"PutChars", [] { PutChars(1, 1, "b"); }},
        {"PutAttrs", [] { PutAttrs(1, 1, 0x2F, 1); }},
        {"WriteScreenCells",
         [] {
             // The cell is static so that the lambda can use it without a capture; a lambda with
             // captures would not convert to the plain function pointer in the table.
             static const Cell cell = {'c', 0x30};
             WriteScreenCells(&cell, 1, 1, 1);
         }},
    };
    for (const auto& [name, write] : writes) {
        std::uint32_t before = Console.writes;
        write();
        // Only a change of the counter is asked for, not a step of one, so a write may count more
        // than once.
        EXPECT_NE(Console.writes, before) << name;
    }
    // The three cells go to columns 2..4. The 'c' expected in column 1 was left there by the last
    // write of the loop.
    WriteScreenCells(cells, 2, 1, 3);
    EXPECT_EQ(TextPicture(1, 1, 4, 1), "cxyz");
}

FRESH_TEST(DirectWrites, CellBlocksReadBlanksOutsideAndWriteBackClipped) {
    StartToolkit();
    DrawPattern();
    Cell buffer[6];
    // The read starts at column 78 of the last row, so entries 0..2 come from the screen and 3..5
    // get a blank with attribute 07h.
    ReadScreenCells(78, 25, buffer, 6);  // three cells on screen, three beyond it
    EXPECT_EQ(buffer[0].ch, CellAt(78, 25).ch);
    EXPECT_EQ(buffer[2].attr, CellAt(80, 25).attr);
    for (int i = 3; i < 6; ++i) {
        EXPECT_EQ(buffer[i].ch, ' ');
        EXPECT_EQ(buffer[i].attr, 0x07);
    }
    ReadScreenCells(0, 1, buffer, 2);  // the cell before the first one
    EXPECT_EQ(buffer[0].ch, ' ');
    EXPECT_EQ(buffer[1].ch, CellAt(1, 1).ch);

    Cell marks[4] = {{'1', 0x4F}, {'2', 0x4F}, {'3', 0x4F}, {'4', 0x4F}};
    // Places 79 and 80 take '1' and '2'; the other two would be on row 26. In the next write it is
    // the first mark that is lost, at the place before the grid.
    WriteScreenCells(marks, 79, 25, 4);
    EXPECT_EQ(TextPicture(78, 25, 80, 25).substr(1), "12");
    WriteScreenCells(marks, 0, 1, 4);
    EXPECT_EQ(TextPicture(1, 1, 3, 1), "234");
}

FRESH_TEST(WriteCentered, StartsAtFortyMinusHalfTheLength) {
    StartToolkit();
    struct Case {
        int length;
        int startColumn;  // 0: the first character lands before column 1
    };
    // The start is 40 - length / 2 in whole numbers: 9 gives 40 - 4 = 36 and 79 gives 40 - 39 = 1.
    // A length of 100 is first cut to 80 and so starts at 0 like 80 itself.
    const Case cases[] = {{1, 40}, {2, 39}, {9, 36}, {79, 1}, {80, 0}, {100, 0}};
    for (const Case& c : cases) {
        // The two rows differ when the start is 0: on row 3 the first character lands in column 80
        // of row 2, on row 1 it has no cell and is dropped.
        for (int row : {3, 1}) {
            SetTextMode(3);
            std::string text = Digits(c.length);
            WriteCentered(static_cast<std::uint8_t>(row), 14, 1, text);
            int shown = std::min(c.length, 80);
            int first = std::max(c.startColumn, 1);
            // For length 80 this gives shown 80, first 1 and skipped 1, so columns 1..79 must hold
            // the text from its second character on.
            int skipped = first - c.startColumn;
            EXPECT_EQ(TextPicture(first, row, c.startColumn + shown - 1, row),
                      text.substr(static_cast<std::size_t>(skipped),
                                  static_cast<std::size_t>(shown - skipped)))
                << "length " << c.length << " on row " << row;
            EXPECT_EQ(CellAt(first, row).attr, 0x1E);
            if (c.startColumn == 0 && row > 1) {
                EXPECT_EQ(CellAt(80, row - 1).ch, '0') << "length " << c.length;
            }
            if (c.startColumn + shown <= 80) {
                EXPECT_EQ(CellAt(c.startColumn + shown, row).ch, ' ') << "length " << c.length;
            }
        }
    }
}

FRESH_TEST(WriteCentered, EmptyTextWritesNothing) {
    StartToolkit();
    DrawPattern();
    auto before = GridSnapshot();
    WriteCentered(5, 15, 1, "");
    EXPECT_EQ(GridSnapshot(), before);
}

FRESH_TEST(PaintAttr, PaintsTheRectangleOnly) {
    StartToolkit();
    PaintAttr(3, 2, 5, 3, 15, 4);
    PaintAttr(7, 2, 7, 3, 14, 1);  // x2 = x1: one column
    PaintAttr(9, 2, 8, 3, 14, 1);  // x2 = x1 - 1: nothing
    PaintAttr(1, 4, 9, 3, 14, 1);  // y1 > y2: nothing
    EXPECT_EQ(AttrPicture(1, 1, 9, 4, {{0x07, '.'}, {0x4F, 'r'}, {0x1E, 'b'}}),
              "........."
              "\n..rrr.b.."
              "\n..rrr.b.."
              "\n.........");
    EXPECT_EQ(TextPicture(1, 2, 9, 2), std::string(9, ' ')) << "characters stay";
}

FRESH_TEST(FillArea, PaintsThenFillsAndClearsTheToolkitError) {
    StartToolkit();
    DrawPattern();
    // Slot 0 is refused, which leaves an error behind. Without one the check after FillArea would
    // pass even if nothing had been cleared.
    SaveScreen(0);
    ASSERT_EQ(ToolkitError, ErrSlotNumber);
    FillArea(3, 2, 6, 3, 0, 8, '#');
    EXPECT_EQ(ToolkitError, 0);
    EXPECT_EQ(TextPicture(3, 2, 6, 3), "####\n####");
    EXPECT_EQ(AttrPicture(3, 2, 6, 3, {{0x80, 'k'}}), "kkkk\nkkkk");
    EXPECT_NE(CellAt(7, 2).ch, '#');
    EXPECT_NE(CellAt(3, 4).ch, '#');
}

TEST(RepeatChar, CountIsModulo256AndAboveEightyGivesOne) {
    struct Case {
        int count;
        std::size_t length;
    };
    // The count is cut to 8 bits before it is compared with 80: -1 becomes 255 and gives one
    // character, 256 + 80 becomes 80 and gives all 80, and -256 becomes 0.
    const Case cases[] = {{0, 0},   {1, 1},  {79, 79}, {80, 80},       {81, 1},
                          {255, 1}, {-1, 1}, {256, 0}, {256 + 80, 80}, {-256, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(RepeatChar(c.count, '*'), std::string(c.length, '*')) << "count " << c.count;
    }
}

TEST(PadText, CutsOrFillsToTheWidth) {
    EXPECT_EQ(PadText("abc", 5, '.'), "abc..");
    EXPECT_EQ(PadText("abcdef", 4, '.'), "abcd");
    EXPECT_EQ(PadText("abc", 3, '.'), "abc");
    EXPECT_EQ(PadText("abc", 0, '.'), "");
    EXPECT_EQ(PadText("", 2, ' '), "  ");
}

TEST(UpperText, ChangesOnlyTheLettersAToZ) {
    EXPECT_EQ(UpperText("c:\\dir"), "C:\\DIR");
    // The characters next to the letter ranges, ` before a, { after z and @ before A, catch a
    // range test that is off by one.
    EXPECT_EQ(UpperText("`az{AZ@"), "`AZ{AZ@");
    EXPECT_EQ(UpperText("\x82\xA4"), "\x82\xA4") << "accented letters stay";
}
