// The progress display: whole percentages, the three 50-cell fields of rows 19, 22 and 23 from
// column 26, with their colours, and the redraw that is skipped only while the bar is intact.
#include "installer/progress.h"

#include <string>

#include "screen/direct.h"
#include "tests/screen_picture.h"

namespace {

const char Full = static_cast<char>(219);
const char Half = static_cast<char>(221);

std::string FieldText(int row) {
    return GridRow(row).substr(25, 50);
}

// The bar of a whole percentage 0..100.
std::string BarOfPercent(int percent) {
    std::string bar = std::string(static_cast<std::size_t>(percent / 2), Full);
    if (percent % 2 != 0) bar += Half;
    return bar + std::string(50 - bar.size(), ' ');
}

// Every attribute of the field on `row` is `attr`, and the cells beside it are untouched.
void ExpectFieldColours(int row, std::uint8_t attr) {
    for (int column = 26; column <= 75; ++column) {
        EXPECT_EQ(CellAt(column, row).attr, attr) << "row " << row << " column " << column;
    }
    EXPECT_EQ(CellAt(25, row).ch, ' ');
    EXPECT_EQ(CellAt(25, row).attr, 0x07);
    EXPECT_EQ(CellAt(76, row).attr, 0x07);
}

}  // namespace

TEST(PercentOf, RoundsHalvesAwayFromZeroAndKeepsEightBits) {
    struct Case {
        std::int32_t part, total;
        int percent;
    };
    const Case cases[] = {
        {0, 0, 0},           {5, 0, 0},      {0, 8, 0},  {1, 8, 13},  {37, 100, 37},
        {100, 100, 100},     {1, 3, 33},     {2, 3, 67}, {1, 200, 1}, {199, 200, 100},
        {81682, 81682, 100}, {300, 100, 44},  // 300 does not fit 8 bits
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PercentOf(c.part, c.total), c.percent) << c.part << " of " << c.total;
    }
}

FRESH_TEST(ProgressBars, DrawTheWorkedExamplesInTheirFieldsAndColours) {
    StartToolkit();
    DrawFileBar(0, 100);
    EXPECT_EQ(FieldText(22), std::string(50, ' '));
    ExpectFieldColours(22, 0x0E);

    DrawFileBar(37, 100);
    EXPECT_EQ(FieldText(22), std::string(18, Full) + Half + std::string(31, ' '));
    DrawFileBar(1, 8);
    EXPECT_EQ(FieldText(22), std::string(6, Full) + Half + std::string(43, ' '));
    DrawFileBar(100, 100);
    EXPECT_EQ(FieldText(22), std::string(50, Full));
    DrawFileBar(3, 0);
    EXPECT_EQ(FieldText(22), std::string(50, ' '));

    DrawOverallBar(37, 100);
    EXPECT_EQ(FieldText(23), std::string(18, Full) + Half + std::string(31, ' '));
    ExpectFieldColours(23, 0x0B);
    // Only a damaged archive claims more than there is; its bar stops at full.
    DrawOverallBar(250, 100);
    EXPECT_EQ(FieldText(23), std::string(50, Full));
    DrawOverallBar(300, 100);
    EXPECT_EQ(FieldText(23), std::string(50, Full));
}

FRESH_TEST(ProgressBars, EveryDrawShowsItsOwnPercentageWhateverCameBefore) {
    StartToolkit();
    // Small totals part by part, then large ones around every percentage's edges, one after
    // the other as members follow each other; each total is then drawn again from its start.
    const std::int32_t stepped[] = {1, 3, 7, 8, 10, 99, 100, 101, 199, 1000, 16385};
    const std::int32_t edged[] = {81682, 10'000'019, 2'147'483'647};
    auto expectBar = [](std::int32_t part, std::int32_t total) {
        DrawFileBar(part, total);
        ASSERT_EQ(FieldText(22), BarOfPercent(PercentOf(part, total))) << part << " of " << total;
    };
    for (std::int32_t total : stepped) {
        for (std::int32_t part = 0; part <= total; ++part) expectBar(part, total);
        expectBar(0, total);
    }
    for (std::int32_t total : edged) {
        for (std::int64_t k = 0; k <= 200; ++k) {
            // Parts just below, at and above each half percent.
            std::int64_t edge = total * k / 200;
            for (std::int64_t part = edge - 3; part <= edge + 3; ++part) {
                if (part >= 0 && part <= total) expectBar(static_cast<std::int32_t>(part), total);
            }
        }
        expectBar(0, total);
    }
}

FRESH_TEST(ProgressBars, ShowActionCutsAndFillsToFiftyCells) {
    StartToolkit();
    ShowAction(std::string(60, 'L'));
    EXPECT_EQ(FieldText(19), std::string(50, 'L'));
    ShowAction("Installing: README.TXT");
    EXPECT_EQ(FieldText(19), "Installing: README.TXT" + std::string(28, ' '));
    ExpectFieldColours(19, 0x8F);
}

FRESH_TEST(ProgressBars, AnUnchangedBarIsNotWrittenAgainUnlessSomethingElseWrote) {
    StartToolkit();
    DrawFileBar(10, 100);
    DrawOverallBar(20, 100);
    std::uint32_t writes = Console.writes;
    DrawFileBar(11, 100);  // a new percentage is written
    EXPECT_NE(Console.writes, writes);
    writes = Console.writes;
    DrawOverallBar(20, 100);
    DrawFileBar(11, 100);
    EXPECT_EQ(Console.writes, writes) << "same pictures, nothing else wrote: no write";

    // Something else writes over both bars; the same percentages must be drawn again.
    WriteAt(26, 22, 7, 0, std::string(50, 'X'));
    WriteAt(26, 23, 7, 0, std::string(50, 'Y'));
    DrawFileBar(11, 100);
    DrawOverallBar(20, 100);
    EXPECT_EQ(FieldText(22), std::string(5, Full) + Half + std::string(44, ' '));
    EXPECT_EQ(FieldText(23), std::string(10, Full) + std::string(40, ' '));
    ExpectFieldColours(22, 0x0E);
    ExpectFieldColours(23, 0x0B);
}
