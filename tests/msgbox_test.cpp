// The message box and the yes/no prompt on the 80x25 grid: the box's cells and colours, the
// buttons in both states, the prompt's keys, and the screen put back when a box closes.
#include "installer/msgbox.h"

#include <string>
#include <vector>

#include "screen/direct.h"
#include "screen/keyboard.h"
#include "screen/windows.h"
#include "tests/screen_picture.h"

namespace {

// Frame characters of the single-line box style.
const char H = static_cast<char>(196);
const char V = static_cast<char>(179);
const char TL = static_cast<char>(218);
const char TR = static_cast<char>(191);
const char BL = static_cast<char>(192);
const char BR = static_cast<char>(217);
// Characters 16 and 17 are control codes in ASCII but solid pointers in the PC character set.
// Right stands before the selected label and Left after it, so the two point inwards at the word.
const char Right = static_cast<char>(16);
const char Left = static_cast<char>(17);

// Columns and rows count from 1 here, as in GridRow, while the strings and the vectors of rows
// count from 0: column 30 is index 29 and row 23 is index 22.
std::uint8_t AttrAt(int column, int row) {
    return CellAt(column, row).attr;
}

// The toolkit on a patterned screen: a box must give back every cell it covered.
void StartScreen() {
    StartToolkit();
    DrawPattern();
}

// Columns 3..78 of a row.
std::string BoxRow(int row) {
    // Index 2 is column 3, and 76 characters end at index 77, column 78: one blank margin, the
    // frame, 72 cells inside it, the frame and the other margin.
    return GridRow(row).substr(2, 76);
}

}  // namespace

FRESH_TEST(MessageBox, ShowMessageDrawsTheSunkenBoxWithFiveCentredLines) {
    StartScreen();
    std::vector<std::string> before = GridText();
    ShowMessage("", "Installation complete.", "", "Press any key to return to DOS", "x");
    // The left padding of a line works out as 35 minus half its length, rounded down, so text of
    // even length sits one cell left of the true middle: 22 characters get 35 - 11 = 24 blanks
    // before and 26 after, while the single "x" gets 35 and 36.
    const std::vector<std::string> picture = {
        std::string(" ") + TL + std::string(72, H) + TR + " ",
        std::string(" ") + V + std::string(72, ' ') + V + " ",
        std::string(" ") + V + std::string(24, ' ') + "Installation complete." +
            std::string(26, ' ') + V + " ",
        std::string(" ") + V + std::string(72, ' ') + V + " ",
        std::string(" ") + V + std::string(20, ' ') + "Press any key to return to DOS" +
            std::string(22, ' ') + V + " ",
        std::string(" ") + V + std::string(35, ' ') + "x" + std::string(36, ' ') + V + " ",
        std::string(" ") + BL + std::string(72, H) + BR + " ",
    };
    for (int row = 18; row <= 24; ++row) EXPECT_EQ(BoxRow(row), picture[row - 18]) << row;
    // The rows just above and below the box, and columns 1-2 and 79-80 beside it, must still hold
    // the pattern; this catches a box drawn one cell too large.
    EXPECT_EQ(GridRow(17), before[16]);
    EXPECT_EQ(GridRow(25), before[24]);
    EXPECT_EQ(GridRow(20).substr(0, 2), before[19].substr(0, 2));
    EXPECT_EQ(GridRow(20).substr(78), before[19].substr(78));

    // Sunken: top edge but its right corner and the left edge black on dark grey (80h); the
    // right and bottom edges and the blank margins light grey on dark grey (87h); text light
    // cyan (8Bh).
    for (int column = 4; column <= 76; ++column) EXPECT_EQ(AttrAt(column, 18), 0x80) << column;
    EXPECT_EQ(AttrAt(77, 18), 0x87);
    for (int row = 18; row <= 24; ++row) {
        EXPECT_EQ(AttrAt(4, row), 0x80) << row;
        EXPECT_EQ(AttrAt(77, row), 0x87) << row;
        EXPECT_EQ(AttrAt(3, row), 0x87) << row;
        EXPECT_EQ(AttrAt(78, row), 0x87) << row;
    }
    // Starts at column 5 because the bottom left corner takes the colour of the left edge, 80h, as
    // the loop over the rows has checked.
    for (int column = 5; column <= 77; ++column) EXPECT_EQ(AttrAt(column, 24), 0x87) << column;
    EXPECT_EQ(AttrAt(30, 20), 0x8B);
    EXPECT_EQ(AttrAt(10, 20), 0x87) << "the blank fill keeps the window colours";
    EXPECT_EQ(WindowDepth(), 1) << "ShowMessage leaves its box open";

    // The restore can be checked only after this call, since ShowMessage does not close the window
    // itself.
    CloseWindow();
    EXPECT_EQ(GridText(), before);
}

FRESH_TEST(MessageBox, MessageWaitTakesAnyOneKeyAndPutsTheScreenBack) {
    StartScreen();
    std::vector<std::string> before = GridText();
    HeadlessPushKey(0, 80);  // Down arrow: an extended key
    MessageWait("one", "two", "three", "four", "five");
    // The box is gone once MessageWait returns, so its text can be seen only in the screen kept at
    // the key. A single such screen also shows that the extended key counted as one key, not two.
    ASSERT_EQ(HeadlessScreensAtKeys().size(), 1u);
    EXPECT_EQ(HeadlessScreensAtKeys()[0][22].substr(37, 4), "five");
    EXPECT_EQ(GridText(), before);
    EXPECT_EQ(WindowDepth(), 0);
}

// No box is open here: the buttons land on the pattern at the same screen cells as in the prompt.
// The unselected labels carry a blank at each end, so redrawing them wipes the pointers of the
// selected state.
FRESH_TEST(MessageBox, ButtonsCoverTheSameCellsInBothStates) {
    StartScreen();
    std::vector<std::string> before = GridText();
    DrawYesButton(true);
    EXPECT_EQ(GridRow(23).substr(29, 5), std::string(1, Right) + "YES" + Left);
    EXPECT_EQ(AttrAt(30, 23), 0x8E);
    EXPECT_EQ(AttrAt(34, 23), 0x8E);
    for (int column = 31; column <= 33; ++column) EXPECT_EQ(AttrAt(column, 23), 0x8F);
    DrawYesButton(false);
    EXPECT_EQ(GridRow(23).substr(29, 5), " Yes ");
    for (int column = 30; column <= 34; ++column) EXPECT_EQ(AttrAt(column, 23), 0x87);

    DrawNoButton(true);
    EXPECT_EQ(GridRow(23).substr(45, 4), std::string(1, Right) + "NO" + Left);
    EXPECT_EQ(AttrAt(46, 23), 0x8E);
    EXPECT_EQ(AttrAt(47, 23), 0x8F);
    EXPECT_EQ(AttrAt(48, 23), 0x8F);
    EXPECT_EQ(AttrAt(49, 23), 0x8E);
    DrawNoButton(false);
    EXPECT_EQ(GridRow(23).substr(45, 4), " No ");
    // Together the three pieces cover columns 1-29, 35-45 and 50-80, which is the whole row but
    // for the two buttons.
    EXPECT_EQ(GridRow(23).substr(0, 29), before[22].substr(0, 29));
    EXPECT_EQ(GridRow(23).substr(34, 11), before[22].substr(34, 11));
    EXPECT_EQ(GridRow(23).substr(49), before[22].substr(49)) << "nothing beside the buttons";
}

FRESH_TEST(YesNo, DrawsTheRaisedBoxWithThreeLinesAndTheButtons) {
    StartScreen();
    HeadlessPushKey(13);
    EXPECT_TRUE(AskYesNo(true, "Proceed with installation?", "", "Selecting NO will abort."));
    ASSERT_EQ(HeadlessScreensAtKeys().size(), 1u);
    const std::vector<std::string>& screen = HeadlessScreensAtKeys()[0];
    EXPECT_EQ(screen[18].substr(2, 76), std::string(" ") + V + std::string(22, ' ') +
                                            "Proceed with installation?" + std::string(24, ' ') +
                                            V + " ");
    // Inside the frame the row adds up to 25 + 5 + 11 + 4 + 27 = 72 cells, which puts Yes at
    // column 30 and No at column 46.
    EXPECT_EQ(screen[22].substr(2, 76), std::string(" ") + V + std::string(25, ' ') + Right +
                                            "YES" + Left + std::string(11, ' ') + " No " +
                                            std::string(27, ' ') + V + " ");
    EXPECT_EQ(screen[23].substr(2, 76), std::string(" ") + BL + std::string(72, H) + BR + " ");
}

FRESH_TEST(YesNo, KeysChooseAsTheirTableSays) {
    StartScreen();
    struct Case {
        const char* what;
        bool yesFirst;
        // A character of 0 marks an extended key, told by its scan code: 72 is Up, 75 Left and 77
        // Right.
        std::vector<std::pair<int, int>> keys;  // character, scan code
        bool answer;
    };
    const Case cases[] = {
        {"Enter takes Yes", true, {{13, 0}}, true},
        {"Tab then Enter", true, {{9, 0}, {13, 0}}, false},
        {"Right, Left, Enter", true, {{0, 77}, {0, 75}, {13, 0}}, true},
        {"Right then Enter", true, {{0, 77}, {13, 0}}, false},
        {"Esc is No even with Yes selected", true, {{27, 0}}, false},
        {"Y is Yes even with No selected", false, {{'Y', 0}}, true},
        {"y too", false, {{'y', 0}}, true},
        {"n is No", true, {{'n', 0}}, false},
        {"other keys change nothing", false, {{'x', 0}, {0, 72}, {' ', 0}, {13, 0}}, false},
        {"a second Tab comes back", true, {{9, 0}, {9, 0}, {13, 0}}, true},
    };
    std::vector<std::string> before = GridText();
    for (const Case& c : cases) {
        // The whole sequence is queued before the prompt opens, as AskYesNo returns only with an
        // answer. Each sequence must end in a key that gives one, and no key may follow it, or it
        // would be left over for the next case.
        for (const auto& key : c.keys) {
            HeadlessPushKey(static_cast<std::uint8_t>(key.first),
                            static_cast<std::uint8_t>(key.second));
        }
        EXPECT_EQ(AskYesNo(c.yesFirst, "Question?", "", ""), c.answer) << c.what;
        EXPECT_EQ(GridText(), before) << c.what << ": the prompt closes its box";
    }
}

FRESH_TEST(YesNo, OtherKeysLeaveTheButtonsAsTheyWere) {
    StartScreen();
    HeadlessPushKey('q');
    HeadlessPushKey(0, 80);
    HeadlessPushKey(27);
    EXPECT_FALSE(AskYesNo(true, "Question?", "", ""));
    const auto& screens = HeadlessScreensAtKeys();
    ASSERT_EQ(screens.size(), 3u);
    // Each screen is taken as a key is read, so it shows the effect of the keys before it:
    // screens[1] follows 'q' and screens[2] follows Down. Row 23 holds both buttons, so a moved
    // selection would show here.
    EXPECT_EQ(screens[1][22], screens[0][22]);
    EXPECT_EQ(screens[2][22], screens[0][22]);
}

FRESH_TEST(YesNo, TheRaisedFrameSwapsTheSunkenColours) {
    StartScreen();
    OpenWindow(1, 1, 2, 2, 7, 8, 0);  // a window under the prompt stays open
    HeadlessPushKey(13);
    // The prompt's colours are read at its key through a key hook.
    static std::uint8_t corner = 0, bottom = 0, fill = 0, topRight = 0;
    // The hook captures nothing, so it can write only to variables with static storage. They start
    // at 0, a value none of the checks expects, so a hook that never ran fails the test.
    KeyHook = [](std::uint8_t&) {
        corner = AttrAt(4, 18);
        topRight = AttrAt(77, 18);
        bottom = AttrAt(40, 24);
        fill = AttrAt(10, 20);
    };
    AskYesNo(true, "Q", "", "");
    // In the sunken box the top left corner is 80h and the other three cells are 87h; here each of
    // the four has the opposite value.
    EXPECT_EQ(corner, 0x87);
    EXPECT_EQ(topRight, 0x80);
    EXPECT_EQ(bottom, 0x80);
    EXPECT_EQ(fill, 0x80);
    EXPECT_EQ(WindowDepth(), 1) << "only the prompt's own window is closed";
}
