// The installer's screen and its dialogue, run headless from the first screen: the main screen's
// layout, the information and status panels, and the destination dialogue with the two
// confirmations through every way out. The test binary carries no archive, so a run that gets
// as far as a pass ends in the archive's fatal stop, which shows where the pass was reading.
#include <string>
#include <vector>

#include "installer/config.h"
#include "installer/exithandler.h"
#include "installer/mainscreen.h"
#include "installer/sequence.h"
#include "payload/pass.h"
#include "platform/console.h"
#include "platform/headless.h"
#include "platform/keycodes.h"
#include "platform/program.h"
#include "screen/toolkit.h"
#include "screen/video.h"
#include "tests/drive_fixture.h"
#include "tests/support/fresh.h"

namespace {

constexpr std::uint8_t Enter = KeyEnter;
constexpr std::uint8_t Esc = KeyEsc;

// The attribute of cell (column, row), both 1-based.
std::uint8_t AttrAt(int column, int row) {
    return Console.grid[(row - 1) * GridColumns + (column - 1)].attr;
}

std::string TextAt(int column, int row, int length) {
    return GridRow(row).substr(static_cast<std::size_t>(column - 1),
                               static_cast<std::size_t>(length));
}

// Rows 19 to 23 of the screen at the n-th key read (0-based), trimmed of the frame.
std::string BoxLine(int key, int row) {
    const auto& screens = HeadlessScreensAtKeys();
    if (key < 0 || static_cast<std::size_t>(key) >= screens.size()) return "<no such key>";
    std::string line =
        screens[static_cast<std::size_t>(key)][static_cast<std::size_t>(row - 1)].substr(4, 72);
    std::size_t first = line.find_first_not_of(' ');
    std::size_t last = line.find_last_not_of(' ');
    return first == std::string::npos ? "" : line.substr(first, last - first + 1);
}

// Starts the console and the toolkit with drive C: mapped to `dir`.
void StartOn(const std::string& dir) {
    MapDriveC(dir);
    StartHeadless();
    InitScreenToolkit();
}

void Keys(const std::vector<std::uint8_t>& keys) {
    for (std::uint8_t key : keys) HeadlessPushKey(key);
}

}  // namespace

// ---- The main screen ----------------------------------------------------------------------------

FRESH_TEST(MainScreen, TitleBarFramesAndLabelsStandWhereTheyBelong) {
    StartHeadless();
    InitScreenToolkit();
    BiosSetBlink(false);
    DrawMainScreen();
    EXPECT_EQ(TextAt(5, 2, 33), "TAVO v2.00  Installation Utility ");
    EXPECT_EQ(TextAt(40, 2, 34), "Copyright (c) 2026 TAVO developers");
    EXPECT_EQ(AttrAt(5, 2), 0x70);   // black on light grey
    EXPECT_EQ(AttrAt(40, 2), 0x78);  // dark grey on light grey
    EXPECT_EQ(AttrAt(3, 2), 0x70);
    EXPECT_EQ(AttrAt(78, 2), 0x70);
    // The outer frame: columns 1 and 80 blank, a raised single line over columns 2 to 79.
    EXPECT_EQ(TextAt(1, 1, 3), std::string(" \xDA\xC4"));
    EXPECT_EQ(TextAt(79, 25, 2), std::string("\xD9 "));
    EXPECT_EQ(AttrAt(2, 1), 0x87);    // top and left edges light grey
    EXPECT_EQ(AttrAt(79, 10), 0x80);  // right edge black
    EXPECT_EQ(AttrAt(2, 25), 0x87);   // bottom-left corner keeps its light grey
    EXPECT_EQ(AttrAt(3, 25), 0x80);   // the rest of the bottom edge black
    // The destination panel, sunken: top edge but its right corner, and left edge, black.
    EXPECT_EQ(TextAt(4, 14, 1), "\xDA");
    EXPECT_EQ(AttrAt(4, 14), 0x80);
    EXPECT_EQ(AttrAt(76, 14), 0x80);
    EXPECT_EQ(AttrAt(77, 14), 0x87);
    EXPECT_EQ(AttrAt(4, 17), 0x80);
    EXPECT_EQ(AttrAt(77, 17), 0x87);
    EXPECT_EQ(TextAt(8, 15, 19), "DESTINATION DRIVE: ");
    EXPECT_EQ(TextAt(8, 16, 19), "DESTINATION DIR:   ");
    EXPECT_EQ(AttrAt(8, 15), 0x83);  // cyan on dark grey
    EXPECT_EQ(TextAt(27, 15, 50), std::string(50, ' '));
}

FRESH_TEST(MainScreen, InfoPanelColoursDependOnTheKindAndASecondCallClears) {
    StartHeadless();
    InitScreenToolkit();
    DrawMainScreen();
    ShowInfoPanel(1, "ONE", "TWO", "THREE", "FOUR", "", "SIX", "", "", "NINE CHARS");
    EXPECT_EQ(TextAt(39, 4, 3), "ONE");
    EXPECT_EQ(AttrAt(39, 4), 0x8E);  // yellow
    EXPECT_EQ(AttrAt(39, 5), 0x8E);
    EXPECT_EQ(AttrAt(38, 6), 0x8E);
    EXPECT_EQ(AttrAt(38, 7), 0x8F);                             // white
    EXPECT_EQ(GridRow(8).substr(2, 76), std::string(76, ' '));  // an empty line stays blank
    EXPECT_EQ(TextAt(35, 12, 10), "NINE CHARS");                // 40 - 10 div 2
    ShowInfoPanel(2, "TITLE", "", "NOTE", "", "", "", "", "", "");
    EXPECT_EQ(AttrAt(38, 4), 0x8A);  // light green
    EXPECT_EQ(AttrAt(38, 6), 0x8E);  // yellow
    for (int row = 5; row <= 12; ++row) {
        if (row == 6) continue;
        EXPECT_EQ(GridRow(row).substr(2, 76), std::string(76, ' ')) << "row " << row;
    }
    EXPECT_EQ(AttrAt(3, 12), 0x80);  // the panel's blanks are black on dark grey
}

FRESH_TEST(MainScreen, StatusPanelLabelsEndBeforeColumn26) {
    StartHeadless();
    InitScreenToolkit();
    DrawMainScreen();
    DrawStatusPanel();
    EXPECT_EQ(TextAt(8, 19, 16), "CURRENT ACTION: ");
    EXPECT_EQ(TextAt(8, 22, 15), "FILE PROGRESS: ");
    EXPECT_EQ(TextAt(8, 23, 18), "OVERALL PROGRESS: ");
    EXPECT_EQ(TextAt(4, 18, 1), "\xDA");
    EXPECT_EQ(TextAt(4, 21, 1), "\xDA");
    EXPECT_EQ(TextAt(77, 24, 1), "\xD9");
    EXPECT_EQ(TextAt(26, 19, 50), std::string(50, ' '));
}

// ---- The dialogue through a whole run ----------------------------------------------------------

FRESH_TEST(Dialogue, EscAtTheDriveStepAbandonsWithoutABox) {
    TempDir drive;
    StartOn(drive.path);
    Keys({Esc});
    int code = RunAsProgram(MainSequence);
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(InstallAborted);
    EXPECT_EQ(HeadlessScreensAtKeys().size(), 1u);  // no key was read after the Esc
    EXPECT_EQ(BoxLine(0, 20), "Enter the letter of the DRIVE to install to.");
    // The screen from before the run is back: the blank start-up screen.
    for (int row = 1; row <= 25; ++row) EXPECT_EQ(GridRow(row), std::string(80, ' '));
}

FRESH_TEST(Dialogue, NoAtProceedInstallsNothing) {
    TempDir drive;
    MakeHostDir(drive / "RA");
    StartOn(drive.path);
    Keys({Enter, Enter, Enter, 'n'});  // drive C:, directory RA, correct, then No
    int code = RunAsProgram(MainSequence);
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(InstallAborted);
    EXPECT_EQ(HeadlessScreensAtKeys().size(), 4u);
    EXPECT_EQ(BoxLine(2, 19), "Are the destination drive and path correct?");
    EXPECT_EQ(BoxLine(3, 19), "Proceed with installation?");
    EXPECT_EQ(BoxLine(3, 21), "Selecting \"NO\" will abort the installation.");
}

FRESH_TEST(Dialogue, AMissingDirectoryIsCreatedOnYesAndThePassReadsArgumentZero) {
    TempDir drive;
    StartOn(drive.path);
    Keys({Enter});                       // drive C:
    HeadlessPushText("TAVO\\NEW");       // the first key empties "RA"
    Keys({Enter, Enter, Enter, Enter});  // edit done, create: Yes, correct: Yes, proceed: Yes
    Keys({Enter});                       // the archive's fatal stop
    int code = RunAsProgram(MainSequence);
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(HostIsDir(drive / "TAVO/NEW"));
    EXPECT_EQ(Config.DefaultDir, "TAVO\\NEW");
    EXPECT_EQ(Request.DestDir, "C:\\TAVO\\NEW\\");
    EXPECT_EQ(Request.ArchivePath, ArgZero());
    const std::size_t keys = HeadlessScreensAtKeys().size();
    ASSERT_EQ(keys, 14u);
    EXPECT_EQ(BoxLine(10, 19), "Directory does not exist.  Do you wish to create it?");
    // The last key answered the fatal stop, shown over the status panel.
    // A line longer than the box is cut to 80 characters and centred all the same, so it may
    // start on the row above (column 0 is the last cell of row 19).
    const std::string line = ("Missing or invalid local file header in " + ArgZero()).substr(0, 80);
    const auto& last = HeadlessScreensAtKeys()[13];
    EXPECT_NE((last[18] + last[19]).find(line), std::string::npos) << last[19];
    // The installation panel replaced the introductory one before the pass began.
    EXPECT_NE(HeadlessScreensAtKeys()[13][3].find("TAVO Version 2.00"), std::string::npos);
}

FRESH_TEST(Dialogue, AnInvalidDriveIsShownInYellowAndAskedAgain) {
    TempDir drive;
    StartOn(drive.path);
    Keys({'q', 'x', Esc});  // Q: does not exist; any key; then give up
    int code = RunAsProgram(MainSequence);
    EXPECT_EQ(code, 0);
    ASSERT_EQ(HeadlessScreensAtKeys().size(), 3u);
    EXPECT_EQ(BoxLine(1, 20), "Invalid drive specified..");
    EXPECT_EQ(BoxLine(1, 22), "Press any key to re-enter..");
    EXPECT_EQ(HeadlessScreensAtKeys()[1][14].substr(26, 3), "Q:\\");
}

FRESH_TEST(Dialogue, NoAtCorrectRunsTheDialogueAgainWithTheEarlierChoice) {
    TempDir c;
    TempDir d;
    MakeHostDir(d / "GAMES");
    SetDriveVariables({{"C", c.path}, {"D", d.path}});
    StartHeadless();
    InitScreenToolkit();
    Keys({'d'});
    HeadlessPushText("GAMES");
    Keys({Enter, 'N'});    // correct? No
    Keys({Enter, Enter});  // the earlier drive and directory taken as they are offered
    Keys({'Y', Esc});      // correct: Yes; proceed: Esc is No
    int code = RunAsProgram(MainSequence);
    EXPECT_EQ(code, 0);
    const auto& screens = HeadlessScreensAtKeys();
    ASSERT_EQ(screens.size(), 12u);
    // At the second drive step the fields show the choice of the first call.
    EXPECT_EQ(screens[8][14].substr(26, 3), "D:\\");
    EXPECT_EQ(screens[8][15].substr(26, 5), "GAMES");
    EXPECT_EQ(Config.DefaultDrive, 'D');
    EXPECT_EQ(Config.DefaultDir, "GAMES");
}

FRESH_TEST(Dialogue, ABackslashAloneSelectsTheRoot) {
    TempDir drive;
    StartOn(drive.path);
    Keys({Enter, '\\', Enter, Enter, Enter, Enter});
    int code = RunAsProgram(MainSequence);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(Config.DefaultDir, "");
    EXPECT_EQ(Request.DestDir, "C:\\");
    EXPECT_EQ(HeadlessScreensAtKeys()[3][15].substr(26, 18), " (Root Directory) ");
}

FRESH_TEST(Dialogue, AFinalBackslashIsKeptAndTheDirectoryMadeWithoutIt) {
    TempDir drive;
    StartOn(drive.path);
    Keys({Enter});
    HeadlessPushText("GAMES\\");
    Keys({Enter, Enter, Enter, Enter, Enter});
    int code = RunAsProgram(MainSequence);
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(HostIsDir(drive / "GAMES"));
    EXPECT_EQ(Config.DefaultDir, "GAMES\\");
    EXPECT_EQ(Request.DestDir, "C:\\GAMES\\\\");
}

FRESH_TEST(Dialogue, ADirectoryThatCannotBeMadeIsReportedAndAskedAgain) {
    TempDir drive;
    WriteHostFile(drive / "FILE", "in the way");
    StartOn(drive.path);
    Keys({Enter});
    HeadlessPushText("FILE\\SUB");
    Keys({Enter, Enter, 'x', Esc});  // edit, create: Yes, the error box, then give up
    int code = RunAsProgram(MainSequence);
    EXPECT_EQ(code, 0);
    ASSERT_EQ(HeadlessScreensAtKeys().size(), 13u);
    EXPECT_EQ(BoxLine(11, 19), "Error Creating Directory:");
    EXPECT_EQ(BoxLine(11, 21), "C:\\FILE\\SUB");
    EXPECT_FALSE(HostExists(drive / "FILE/SUB"));
}

FRESH_TEST(Dialogue, NoToCreatingOpensTheSameTextAgain) {
    TempDir drive;
    StartOn(drive.path);
    Keys({Enter});
    HeadlessPushText("NOPE");
    Keys({Enter, 'n', Esc});  // edit, create: No, then Esc in the editor
    int code = RunAsProgram(MainSequence);
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(HostExists(drive / "NOPE"));
    // The editor opened again on the same text, still in yellow in the field.
    const auto& screens = HeadlessScreensAtKeys();
    ASSERT_EQ(screens.size(), 8u);
    EXPECT_EQ(screens[7][15].substr(26, 4), "NOPE");
    EXPECT_EQ(Config.DefaultDir, "NOPE");
}
