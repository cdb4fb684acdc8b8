// Path and directory routines on a drive C: of their own: the directory part of a path, whether
// a directory exists (and the trailing "\" it takes from the caller's text), drive validity,
// making a directory path level by level, and "/" to "\".
#include "platform/paths.h"

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "platform/drives.h"
#include "tests/drive_fixture.h"
#include "tests/support/fresh.h"

namespace {

// The number of entries in a host directory.
int EntryCount(const std::string& hostDir) {
    int count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(hostDir)) ++count;
    return count;
}

}  // namespace

FRESH_TEST(PathPart, IsTheDirectoryOfTheFullFormWithoutItsBackslash) {
    SetDriveVariables({{"C", "/srv/c"}, {"D", "/srv/d"}});
    const std::string deep = "C:\\" + std::string(40, 'L') + "\\" + std::string(40, 'M');
    struct Case {
        std::string path;
        std::string dir;
    };
    const Case cases[] = {
        {"C:\\DIR\\FILE.TXT", "C:\\DIR"},    // the name goes
        {"C:\\FILE.TXT", "C:"},              // a root loses its "\"
        {"C:\\DIR\\SUB\\", "C:\\DIR\\SUB"},  // a final "\": the name is empty
        {"sub\\file", "C:\\sub"},            // relative: from the root, case kept
        {"d:\\A\\..\\B\\F", "D:\\B"},        // "..", and another drive
        {"C:", "C:"},                        // a drive alone
        {deep + "\\FILE.TXT", deep},         // longer than 79: never cut
    };
    for (const Case& c : cases) EXPECT_EQ(PathPart(1, c.path), c.dir) << c.path;
}

FRESH_TEST(DirExists, AnswersForDirectoriesOnly) {
    TempDir root;
    MakeHostDir(root / "GAMES");
    WriteHostFile(root / "FILE.TXT", "x");
    MapDriveC(root.path);
    struct Case {
        std::string path;
        bool exists;
        std::string after;  // the caller's text afterwards
    };
    const Case cases[] = {
        {"C:\\", true, "C:\\"},  // a root always exists, without a search
        {"Q:\\", true, "Q:\\"},
        {"C:\\GAMES\\", true, "C:\\GAMES"},
        {"c:\\games", true, "c:\\games"},
        {"C:\\FILE.TXT", false, "C:\\FILE.TXT"},
        {"C:\\FILE.TXT\\", false, "C:\\FILE.TXT"},
        {"C:\\MISSING\\", false, "C:\\MISSING"},
        {"C:\\MISSING\\GAMES", false, "C:\\MISSING\\GAMES"},
        {"Q:\\GAMES", false, "Q:\\GAMES"},
    };
    for (const Case& c : cases) {
        std::string text = c.path;
        EXPECT_EQ(DirExists(text), c.exists) << c.path;
        EXPECT_EQ(text, c.after) << c.path;
    }
}

FRESH_TEST(DriveIsValid, TellsMappedDrivesAndKeepsTheCurrentDrive) {
    SetDriveVariables({{"C", "/srv/c"}, {"D", "/srv/d-not-there"}});
    EXPECT_TRUE(DriveIsValid('C'));
    EXPECT_TRUE(DriveIsValid('D'));  // a drive need not hold anything to be valid
    EXPECT_EQ(GetCurrentDrive(), 2);
    EXPECT_FALSE(DriveIsValid('A'));
    EXPECT_FALSE(DriveIsValid('Z'));
    EXPECT_FALSE(DriveIsValid('@'));
    EXPECT_EQ(GetCurrentDrive(), 2);
    SelectDrive(3);
    EXPECT_TRUE(DriveIsValid('C'));
    EXPECT_EQ(GetCurrentDrive(), 3);
}

FRESH_TEST(CreateDirPath, MakesMissingLevelsFromTheTopDown) {
    TempDir root;
    MakeHostDir(root / "T2");
    MakeHostDir(root / "T2/A");
    MakeHostDir(root / "T5");
    MakeHostDir(root / "T5/A");
    MakeHostDir(root / "T4");
    WriteHostFile(root / "T4/X", "a file in the way");
    MapDriveC(root.path);

    EXPECT_TRUE(CreateDirPath("C:\\T1\\A\\B\\C"));
    EXPECT_TRUE(HostIsDir(root / "T1/A/B/C"));

    EXPECT_TRUE(CreateDirPath("C:\\T2\\A\\B"));  // only the last level is missing
    EXPECT_TRUE(HostIsDir(root / "T2/A/B"));

    EXPECT_TRUE(CreateDirPath("C:\\T3\\X\\"));
    EXPECT_TRUE(HostIsDir(root / "T3/X"));

    // Existing levels are found without regard to case; new ones are made as written.
    EXPECT_TRUE(CreateDirPath("C:\\t5\\a\\New"));
    EXPECT_TRUE(HostIsDir(root / "T5/A/New"));
    EXPECT_FALSE(HostExists(root / "t5"));

    // A file in the way: that level fails, the ones below are not tried.
    EXPECT_FALSE(CreateDirPath("C:\\T4\\X\\Y"));
    EXPECT_FALSE(HostIsDir(root / "T4/X"));

    // Longer than any DOS path, made whole.
    std::string dos = "C:\\LONG";
    std::string host = root / "LONG";
    for (int i = 0; i < 8; ++i) {
        dos += "\\LEVEL" + std::to_string(i) + "_ABCDEFGH";
        host += "/LEVEL" + std::to_string(i) + "_ABCDEFGH";
    }
    ASSERT_GT(dos.size(), 79u);
    EXPECT_TRUE(CreateDirPath(dos));
    EXPECT_TRUE(HostIsDir(host));

    // No "\" at all: nothing to make.
    int before = EntryCount(root.path);
    EXPECT_TRUE(CreateDirPath("C:"));
    EXPECT_TRUE(CreateDirPath("C:\\"));
    EXPECT_EQ(EntryCount(root.path), before);
}

FRESH_TEST(CreateDirPath, StopsAtTheFirstLevelThatCannotBeMade) {
    BecomeUnprivileged();
    TempDir root;
    MapDriveC(root.path);
    umask(0222);  // every directory made here comes out read-only
    EXPECT_FALSE(CreateDirPath("C:\\TOP\\MID\\LOW"));
    EXPECT_TRUE(HostIsDir(root / "TOP"));  // the level made before the failure stays
    EXPECT_FALSE(HostExists(root / "TOP/MID"));
}

TEST(SlashToBackslash, ReplacesEverySlashAndNothingElse) {
    struct Case {
        const char* text;
        const char* result;
    };
    const Case cases[] = {
        {"DOCS/SUB/READ.ME", "DOCS\\SUB\\READ.ME"},
        {"README.TXT", "README.TXT"},
        {"/a//b/", "\\a\\\\b\\"},
        {"C:\\MIXED/path", "C:\\MIXED\\path"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(SlashToBackslash(c.text), c.result) << c.text;
}
