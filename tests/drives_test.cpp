// The drive map and DOS paths over host directories: which drives exist, the current drive, the
// full form and the split of a path, how a DOS path finds its host path (case, code page 437,
// ".." at the root), finding an entry and making a directory.
#include "platform/drives.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/dosfile.h"
#include "tests/drive_fixture.h"
#include "tests/support/fresh.h"

namespace {

std::string WorkingDirectory() {
    return std::filesystem::current_path().string();
}

// The drives that exist, as letters.
std::string MappedLetters() {
    std::string letters;
    for (int drive = 0; drive < 26; ++drive) {
        if (DriveMapped(drive)) letters += static_cast<char>('A' + drive);
    }
    return letters;
}

// The host path of a DOS path, or "<error N>".
std::string HostOf(const std::string& dosPath, bool* parentExists = nullptr) {
    std::string host;
    bool parent = false;
    std::uint16_t error = 0;
    if (!HostPathOf(dosPath, host, parent, error)) return "<error " + std::to_string(error) + ">";
    if (parentExists != nullptr) *parentExists = parent;
    return host;
}

}  // namespace

FRESH_TEST(DriveMap, WithoutVariablesCIsTheWorkingDirectory) {
    TempDir dir;
    ASSERT_EQ(chdir(dir.path.c_str()), 0);
    ClearDriveVariables();
    std::string cwd = WorkingDirectory();
    EXPECT_EQ(MappedLetters(), "C");
    EXPECT_EQ(DriveRoot(2), cwd);
    EXPECT_EQ(GetCurrentDrive(), 2);
    // The working directory is read once: moving away later changes nothing.
    ASSERT_EQ(chdir("/"), 0);
    EXPECT_EQ(DriveRoot(2), cwd);
}

FRESH_TEST(DriveMap, VariablesMapExactlyTheirDrives) {
    TempDir dir;
    ASSERT_EQ(chdir(dir.path.c_str()), 0);
    std::string cwd = WorkingDirectory();
    SetDriveVariables({
        {"D", "/srv/data"},
        {"F", "sub/dir"},       // relative to the working directory at start-up
        {"G", "/srv/slash//"},  // trailing "/" dropped
        {"E", ""},              // empty: as if not set
        {"1", "/srv/one"},      // not a drive letter
        {"CD", "/srv/cd"},
        {"d", "/srv/lower"},
        {"", "/srv/none"},
    });
    EXPECT_EQ(MappedLetters(), "DFG");
    EXPECT_EQ(DriveRoot(3), "/srv/data");
    EXPECT_EQ(DriveRoot(5), cwd + "/sub/dir");
    EXPECT_EQ(DriveRoot(6), "/srv/slash");
    EXPECT_EQ(DriveRoot(2), "");
    EXPECT_EQ(GetCurrentDrive(), 3);  // no C:, so the lowest drive
}

FRESH_TEST(DriveMap, OnlyInvalidVariablesLeaveNoDrives) {
    SetDriveVariables({{"1", "/srv/one"}});
    EXPECT_EQ(MappedLetters(), "");
    EXPECT_FALSE(DriveMapped(2));
}

FRESH_TEST(DriveMap, CIsCurrentWhenMappedAndSelectingAMissingDriveChangesNothing) {
    SetDriveVariables({{"A", "/srv/a"}, {"C", "/srv/c"}, {"Z", "/srv/z"}});
    EXPECT_EQ(GetCurrentDrive(), 2);
    SelectDrive(0);
    EXPECT_EQ(GetCurrentDrive(), 0);
    for (int missing : {1, 3, 24, 26, 200, 255}) {
        SelectDrive(static_cast<std::uint8_t>(missing));
        EXPECT_EQ(GetCurrentDrive(), 0) << missing;
    }
    SelectDrive(25);
    EXPECT_EQ(GetCurrentDrive(), 25);
}

FRESH_TEST(DosPaths, FullForm) {
    SetDriveVariables({{"C", "/srv/c"}, {"D", "/srv/d"}});
    struct Case {
        const char* path;
        const char* full;
    };
    const Case cases[] = {
        {"FILE.TXT", "C:\\FILE.TXT"},    // current drive, its root
        {"sub\\file", "C:\\sub\\file"},  // letters keep their case
        {"\\X", "C:\\X"},
        {"", "C:\\"},
        {"C:", "C:\\"},
        {"d:file", "D:\\file"},          // drive letter upper-cased
        {"q:\\A", "Q:\\A"},              // a missing drive still has a full form
        {"C:\\RA\\\\X", "C:\\RA\\X"},    // a doubled "\" is harmless
        {"C:\\GAMES\\", "C:\\GAMES\\"},  // a final "\" is kept: the name is empty
        {"C:\\GAMES\\\\", "C:\\GAMES\\"},
        {"C:\\A\\B\\..\\", "C:\\A\\"},
        {"C:\\", "C:\\"},
        {"C:\\A\\.\\B\\.", "C:\\A\\B"},
        {"C:\\A\\B\\..\\C", "C:\\A\\C"},
        {"C:\\A\\..\\..\\..\\B", "C:\\B"},  // ".." never above the root
        {"..", "C:\\"},
        {"C:\\Docs/sub/read.me", "C:\\Docs\\sub\\read.me"},  // "/" separates too
        {"C:\\a/../../x", "C:\\x"},
        {"C:\\caf\x82", "C:\\caf\x82"},
    };
    for (const Case& c : cases) EXPECT_EQ(ExpandPath(c.path), c.full) << c.path;
}

TEST(DosPaths, Split) {
    struct Case {
        const char* path;
        const char* dir;
        const char* name;
        const char* ext;
    };
    const std::string longDir = "C:\\" + std::string(70, 'D') + "\\";
    const Case cases[] = {
        {"C:\\DIR\\FILE.TXT", "C:\\DIR\\", "FILE", ".TXT"},
        {"C:\\FILE.TXT", "C:\\", "FILE", ".TXT"},
        {"C:\\LONGFILENAME.TEXT", "C:\\", "LONGFILE", ".TEX"},
        {"C:\\X.Y.Z", "C:\\", "X", ".Y.Z"},
        {"C:\\A.B\\C", "C:\\A.B\\", "C", ""},
        {"C:\\.PROFILE", "C:\\", "", ".PRO"},
        {"C:FOO", "C:", "FOO", ""},
        {"C:\\", "C:\\", "", ""},
        {"NAME", "", "NAME", ""},
        {longDir.c_str(), longDir.c_str(), "", ""},  // the directory is never cut
    };
    for (const Case& c : cases) {
        std::string dir, name, ext;
        SplitPath(c.path, dir, name, ext);
        EXPECT_EQ(dir, c.dir) << c.path;
        EXPECT_EQ(name, c.name) << c.path;
        EXPECT_EQ(ext, c.ext) << c.path;
    }
}

FRESH_TEST(DosPaths, ExistingComponentsAreFoundWithoutRegardToCase) {
    TempDir root;
    MakeHostDir(root / "RA");
    WriteHostFile(root / "RA/File.txt", "x");
    MakeHostDir(root / "pick");
    for (const char* name : {"ra", "rA", "Ra"}) MakeHostDir(root / "pick/" + name);
    MapDriveC(root.path);

    bool parent = false;
    EXPECT_EQ(HostOf("C:\\ra\\FILE.TXT", &parent), root / "RA/File.txt");
    EXPECT_TRUE(parent);
    EXPECT_EQ(HostOf("c:\\Ra"), root / "RA");
    // Several host names match: the first in byte order wins.
    EXPECT_EQ(HostOf("C:\\PICK\\ra"), root / "pick/Ra");
    // A component not found, and everything after it, goes as written.
    EXPECT_EQ(HostOf("C:\\RA\\New\\file.TXT", &parent), root / "RA/New/file.TXT");
    EXPECT_FALSE(parent);
    EXPECT_EQ(HostOf("C:\\ra\\new.TXT", &parent), root / "RA/new.TXT");
    EXPECT_TRUE(parent);
    // A file on the way is no directory.
    EXPECT_EQ(HostOf("C:\\RA\\FILE.TXT\\X", &parent), root / "RA/File.txt/X");
    EXPECT_FALSE(parent);
    EXPECT_EQ(HostOf("C:\\"), root.path);
}

FRESH_TEST(DosPaths, EveryNameOfALargeDirectoryIsFound) {
    // Enough names that the listing's index grows several times while it is read, and again
    // while this program adds its own: names in the folded form, names in other cases, and
    // pairs of names that fold alike, where the first in byte order wins.
    TempDir root;
    MakeHostDir(root / "BIG");
    constexpr int Names = 700;
    for (int i = 0; i < Names; ++i) {
        const std::string n = std::to_string(i);
        WriteHostFile(root / "BIG/F" + n + ".TXT", "x");
        WriteHostFile(root / "BIG/lower" + n + ".txt", "x");
        if (i % 7 == 0) WriteHostFile(root / "BIG/LOWER" + n + ".txt", "x");
    }
    MapDriveC(root.path);
    for (int i = 0; i < Names; ++i) {
        const std::string n = std::to_string(i);
        SCOPED_TRACE(n);
        EXPECT_EQ(HostOf("C:\\big\\f" + n + ".txt"), root / "BIG/F" + n + ".TXT");
        EXPECT_EQ(HostOf("C:\\BIG\\LOWER" + n + ".TXT"),
                  root / (i % 7 == 0 ? "BIG/LOWER" : "BIG/lower") + n + ".txt");
        EXPECT_EQ(HostOf("C:\\BIG\\NONE" + n), root / "BIG/NONE" + n);
    }
    for (int i = 0; i < Names; ++i) {
        DosFile file;
        CreateForWrite(file, "C:\\BIG\\Made" + std::to_string(i));
        ASSERT_EQ(IoResult(), 0);
        CloseFile(file);
    }
    for (int i = 0; i < Names; ++i) {
        const std::string n = std::to_string(i);
        EXPECT_EQ(HostOf("C:\\BIG\\MADE" + n), root / "BIG/Made" + n);
        EXPECT_EQ(HostOf("C:\\BIG\\F" + n + ".TXT"), root / "BIG/F" + n + ".TXT");
    }
}

FRESH_TEST(DosPaths, EntriesMadeSinceALookupAreFound) {
    // A directory is read once and kept while it stays unchanged; what this program makes and
    // what others make in it afterwards must still be found.
    TempDir root;
    MakeHostDir(root / "D");
    WriteHostFile(root / "D/readme.txt", "x");
    MapDriveC(root.path);
    EXPECT_EQ(HostOf("C:\\D\\README.TXT"), root / "D/readme.txt");

    DosFile file;
    CreateForWrite(file, "C:\\D\\New.Txt");
    ASSERT_EQ(IoResult(), 0);
    CloseFile(file);
    EXPECT_EQ(HostOf("C:\\D\\NEW.TXT"), root / "D/New.Txt");
    ASSERT_EQ(MakeDirectory("C:\\D\\Sub"), 0);
    EXPECT_EQ(HostOf("C:\\D\\SUB\\X"), root / "D/Sub/X");

    // Another program adds a name that sorts first, and one of its own; the directory's time
    // is set apart so that the change shows on any file system.
    WriteHostFile(root / "D/NEW.TXT", "y");
    WriteHostFile(root / "D/Other.txt", "z");
    struct timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (root / "D").c_str(), times, 0), 0);
    EXPECT_EQ(HostOf("C:\\D\\new.txt"), root / "D/NEW.TXT");
    EXPECT_EQ(HostOf("C:\\D\\OTHER.TXT"), root / "D/Other.txt");
}

FRESH_TEST(DosPaths, DotDotIsHeldAtTheDriveRoot) {
    TempDir outer;
    MakeHostDir(outer / "drive");
    WriteHostFile(outer / "secret", "outside");
    MapDriveC(outer / "drive");
    for (const char* path : {"C:\\..\\secret", "..\\..\\secret", "C:\\a\\..\\..\\secret",
                             "C:\\a/../../secret", "C:/../secret"}) {
        EXPECT_EQ(HostOf(path), outer / "drive/secret") << path;
    }
}

FRESH_TEST(DosPaths, CodePageNamesMeetUtf8HostNames) {
    TempDir root;
    WriteHostFile(root / "\u00E9t\u00E9.txt", "summer");  // été.txt
    MakeHostDir(root / "\u00C9COLE");                     // ÉCOLE
    WriteHostFile(root / "a\u20AC", "euro");              // a€: no code page 437 name
    WriteHostFile(root / "\xFF", "raw");                  // not UTF-8 at all
    MapDriveC(root.path);
    const std::string eAcute = "\x82", capitalEAcute = "\x90";  // é and É in code page 437

    // An existing host name is found by its code page 437 bytes (a-z without regard to case).
    EXPECT_EQ(HostOf("C:\\" + eAcute + "T" + eAcute + ".TXT"), root / "\u00E9t\u00E9.txt");
    // Case goes for a-z only: é does not find É.
    EXPECT_EQ(HostOf("C:\\" + eAcute + "cole"), root / "\u00E9cole");
    EXPECT_EQ(HostOf("C:\\" + capitalEAcute + "cole"), root / "\u00C9COLE");
    // Host names that do not convert are never found, not even by the lossy form.
    EXPECT_EQ(HostOf("C:\\a?"), root / "a?");
    EXPECT_EQ(HostOf("C:\\\x98"), root / "\u00FF");

    // A name made through the drive map reads back as UTF-8 and is found again.
    EXPECT_EQ(MakeDirectory("C:\\r" + eAcute + "sum" + eAcute), 0);
    EXPECT_TRUE(HostIsDir(root / "r\u00E9sum\u00E9"));
    std::uint8_t attr = 0;
    EXPECT_EQ(FindFirst("C:\\R" + eAcute + "SUM" + eAcute, AttrAnyEntry, attr), 0);
    EXPECT_EQ(attr, AttrDirectory);
}

FRESH_TEST(DosPaths, PathsThatNameNoHostPathAreRefused) {
    TempDir root;
    MapDriveC(root.path);
    EXPECT_EQ(HostOf("Q:\\FILE"), "<error 3>");                  // no such drive
    EXPECT_EQ(HostOf(std::string("C:\\A\0B", 6)), "<error 3>");  // a NUL would cut the name
}

FRESH_TEST(DosPaths, FindFirstAnswersAndCodes) {
    TempDir root;
    MakeHostDir(root / "DIR");
    WriteHostFile(root / "FILE.TXT", "x");
    WriteHostFile(root / "RO.TXT", "x");
    ASSERT_EQ(chmod((root / "RO.TXT").c_str(), 0444), 0);
    MapDriveC(root.path);
    struct Case {
        const char* path;
        std::uint8_t mask;
        std::uint16_t code;
        std::uint8_t attr;  // when found
    };
    const Case cases[] = {
        {"C:\\dir", AttrAnyEntry, 0, AttrDirectory},
        {"C:\\DIR", AttrDirectory, 0, AttrDirectory},
        {"C:\\DIR", 0x27, DosNoMoreFiles, 0},  // a directory needs 10h in the mask
        {"C:\\file.txt", AttrAnyEntry, 0, AttrArchive},
        {"C:\\FILE.TXT", 0x00, 0, AttrArchive},  // a file is found by every mask
        {"C:\\RO.TXT", AttrAnyEntry, 0, AttrArchive | AttrReadOnly},
        {"C:\\MISSING", AttrAnyEntry, DosFileNotFound, 0},
        {"C:\\NODIR\\X", AttrAnyEntry, DosPathNotFound, 0},
        {"C:\\FILE.TXT\\X", AttrAnyEntry, DosPathNotFound, 0},
        {"Q:\\X", AttrAnyEntry, DosPathNotFound, 0},
        {"C:\\", AttrAnyEntry, DosNoMoreFiles, 0},  // a root is no entry
    };
    for (const Case& c : cases) {
        std::uint8_t attr = 0xEE;
        EXPECT_EQ(FindFirst(c.path, c.mask, attr), c.code) << c.path;
        if (c.code == 0) {
            EXPECT_EQ(attr, c.attr) << c.path;
        }
    }
}

FRESH_TEST(DosPaths, MakeDirectoryCodes) {
    TempDir root;
    MakeHostDir(root / "DIR");
    WriteHostFile(root / "FILE.TXT", "x");
    MapDriveC(root.path);
    umask(077);
    EXPECT_EQ(MakeDirectory("C:\\New"), 0);
    struct stat st;
    ASSERT_EQ(stat((root / "New").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);  // 0777 less the umask
    EXPECT_EQ(MakeDirectory("C:\\dir\\Sub"), 0);
    EXPECT_TRUE(HostIsDir(root / "DIR/Sub"));

    struct Case {
        const char* path;
        std::uint16_t code;
    };
    const Case cases[] = {
        {"C:\\NEW", DosAccessDenied},          // exists (found without regard to case)
        {"C:\\FILE.TXT", DosAccessDenied},     // a file of that name
        {"C:\\", DosAccessDenied},             // the root exists
        {"C:\\NODIR\\X", DosPathNotFound},     // a missing directory on the way
        {"C:\\FILE.TXT\\X", DosPathNotFound},  // a file on the way
        {"Q:\\X", DosPathNotFound},            // no such drive
        {"C:\\\xDB\xDB", 0},                   // any code page 437 name will do
    };
    for (const Case& c : cases) EXPECT_EQ(MakeDirectory(c.path), c.code) << c.path;
}

FRESH_TEST(DosPaths, PermissionFailuresAreAccessDenied) {
    BecomeUnprivileged();
    TempDir root;
    MakeHostDir(root / "LOCKED");
    MakeHostDir(root / "LOCKED/INNER");
    MakeHostDir(root / "RO");
    ASSERT_EQ(chmod((root / "LOCKED").c_str(), 0), 0);
    ASSERT_EQ(chmod((root / "RO").c_str(), 0555), 0);
    MapDriveC(root.path);
    EXPECT_EQ(MakeDirectory("C:\\RO\\NEW"), DosAccessDenied);
    std::uint8_t attr = 0;
    // Inside a directory that cannot be searched the name is taken as written, and the host
    // refuses it.
    EXPECT_EQ(FindFirst("C:\\LOCKED\\INNER", AttrAnyEntry, attr), DosAccessDenied);
}
