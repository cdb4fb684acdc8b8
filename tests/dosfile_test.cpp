// DOS file services: the result code of the checked operations and its clearing, the codes of
// failed opens and creates, reading, writing and positioning, the run-time failures of the
// unchecked operations, Ctrl-Break during long work, and the program's own file.
#include "platform/dosfile.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "platform/destentries.h"
#include "platform/drives.h"
#include "platform/headless.h"
#include "platform/program.h"
#include "tests/drive_fixture.h"
#include "tests/support/fresh.h"

namespace {

// A pattern that shows a misplaced block.
std::string Pattern(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return bytes;
}

}  // namespace

FRESH_TEST(IoResult, ReadingTheCodeClearsIt) {
    SetIoResult(DosAccessDenied);
    EXPECT_EQ(IoResult(), DosAccessDenied);
    EXPECT_EQ(IoResult(), 0);

    TempDir root;
    WriteHostFile(root / "HERE.TXT", "x");
    MapDriveC(root.path);
    DosFile file;
    OpenForRead(file, "C:\\MISSING.TXT");
    EXPECT_EQ(IoResult(), DosFileNotFound);
    EXPECT_EQ(IoResult(), 0);
    // A failure is not sticky: the next checked operation sets its own code.
    OpenForRead(file, "C:\\MISSING.TXT");
    OpenForRead(file, "C:\\HERE.TXT");
    EXPECT_EQ(IoResult(), 0);
    CloseFile(file);
    EXPECT_EQ(IoResult(), 0);
    CloseFile(file);
    EXPECT_EQ(IoResult(), DosInvalidHandle);  // already closed
}

FRESH_TEST(CheckedOperations, FailedOpensAndCreatesGiveTheirCodes) {
    TempDir root;
    WriteHostFile(root / "F.TXT", "x");
    MakeHostDir(root / "DIR");
    MapDriveC(root.path);
    enum Op { Read, Create };
    struct Case {
        Op op;
        std::string path;
        std::uint16_t code;
    };
    const Case cases[] = {
        {Read, "C:\\f.txt", 0},
        {Read, "C:\\MISSING.TXT", DosFileNotFound},
        {Read, "C:\\NODIR\\X.TXT", DosPathNotFound},
        {Read, "C:\\F.TXT\\X", DosPathNotFound},  // a file on the way
        {Read, "C:\\DIR", DosAccessDenied},       // a directory is no file
        {Read, "Q:\\F.TXT", DosPathNotFound},     // no such drive
        {Read, std::string("C:\\F.TXT\0X", 10), DosPathNotFound},
        {Create, "C:\\DIR", DosAccessDenied},
        {Create, "C:\\", DosAccessDenied},
        {Create, "C:\\NODIR\\X.TXT", DosPathNotFound},
        {Create, "C:\\F.TXT\\X", DosPathNotFound},
        {Create, "C:\\" + std::string(300, 'N'), DosPathNotFound},  // longer than a host name
        {Create, "Q:\\NEW.TXT", DosPathNotFound},
        {Create, "C:\\NEW\\", DosAccessDenied},  // a final "\": no file can have an empty name
        {Create, "C:\\F.TXT\\", DosAccessDenied},
    };
    for (const Case& c : cases) {
        DosFile file;
        if (c.op == Read) {
            OpenForRead(file, c.path);
        } else {
            CreateForWrite(file, c.path);
        }
        EXPECT_EQ(IoResult(), c.code) << c.path;
        EXPECT_EQ(file.fd >= 0, c.code == 0) << c.path;
        CloseFile(file);
    }
    EXPECT_FALSE(HostExists(root / "NEW"));
}

FRESH_TEST(CheckedOperations, TooManyOpenFilesIsCode4) {
    TempDir root;
    WriteHostFile(root / "F.TXT", "x");
    MapDriveC(root.path);
    struct rlimit limit = {16, 16};
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);
    std::vector<DosFile> files(32);
    std::uint16_t last = 0;
    for (DosFile& file : files) {
        OpenForRead(file, "C:\\F.TXT");
        last = IoResult();
        if (last != 0) break;
    }
    EXPECT_EQ(last, DosTooManyOpenFiles);
    for (DosFile& file : files) CloseFile(file);  // the clean-up needs descriptors too
}

FRESH_TEST(CheckedOperations, PermissionFailuresAreAccessDenied) {
    BecomeUnprivileged();
    TempDir root;
    WriteHostFile(root / "RO.TXT", "kept");
    WriteHostFile(root / "NONE.TXT", "x");
    MakeHostDir(root / "RODIR");
    ASSERT_EQ(chmod((root / "RO.TXT").c_str(), 0444), 0);
    ASSERT_EQ(chmod((root / "NONE.TXT").c_str(), 0), 0);
    ASSERT_EQ(chmod((root / "RODIR").c_str(), 0555), 0);
    MapDriveC(root.path);
    DosFile file;
    CreateForWrite(file, "C:\\RO.TXT");
    EXPECT_EQ(IoResult(), DosAccessDenied);
    EXPECT_EQ(ReadHostFile(root / "RO.TXT"), "kept");
    OpenForRead(file, "C:\\NONE.TXT");
    EXPECT_EQ(IoResult(), DosAccessDenied);
    CreateForWrite(file, "C:\\RODIR\\NEW.TXT");
    EXPECT_EQ(IoResult(), DosAccessDenied);
}

FRESH_TEST(CheckedOperations, CreateEmptiesAnExistingFileFoundWithoutRegardToCase) {
    TempDir root;
    WriteHostFile(root / "README.TXT", "old contents");
    MapDriveC(root.path);
    umask(027);
    DosFile file;
    CreateForWrite(file, "C:\\readme.txt");
    ASSERT_EQ(IoResult(), 0);
    WriteBlock(file, "new", 3);
    CloseFile(file);
    EXPECT_EQ(IoResult(), 0);
    EXPECT_EQ(ReadHostFile(root / "README.TXT"), "new");
    EXPECT_FALSE(HostExists(root / "readme.txt"));

    CreateForWrite(file, "C:\\Caf\x82.TXT");  // code page 437 130 is é on the host
    ASSERT_EQ(IoResult(), 0);
    CloseFile(file);
    struct stat st;
    ASSERT_EQ(stat((root / "Caf\u00E9.TXT").c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);  // 0666 less the umask
}

FRESH_TEST(FileData, BlocksReadBackAtAnyPosition) {
    TempDir root;
    MapDriveC(root.path);
    const std::string data = Pattern(40000);
    DosFile out;
    CreateForWrite(out, "C:\\DATA.BIN");
    ASSERT_EQ(IoResult(), 0);
    WriteBlock(out, data.data(), 16384);
    WriteBlock(out, data.data() + 16384, static_cast<std::uint32_t>(data.size() - 16384));
    WriteBlock(out, data.data(), 0);  // writes nothing
    CloseFile(out);
    ASSERT_EQ(ReadHostFile(root / "DATA.BIN"), data);

    DosFile in;
    OpenForRead(in, "C:\\data.bin");
    ASSERT_EQ(IoResult(), 0);
    EXPECT_EQ(FileSizeOf(in), 40000);
    EXPECT_EQ(FilePositionOf(in), 0);  // asking for the size does not move the file

    std::string buffer(16384, '\0');
    EXPECT_EQ(ReadBlock(in, buffer.data(), 16384), 16384u);
    EXPECT_EQ(buffer, data.substr(0, 16384));
    SeekFileChecked(in, 30000);
    EXPECT_EQ(IoResult(), 0);
    EXPECT_EQ(FilePositionOf(in), 30000);
    EXPECT_EQ(ReadBlock(in, buffer.data(), 16384), 10000u);  // a short read at the end
    EXPECT_EQ(buffer.substr(0, 10000), data.substr(30000));
    EXPECT_EQ(ReadBlock(in, buffer.data(), 16384), 0u);
    SeekFile(in, 123);
    EXPECT_EQ(ReadBlock(in, buffer.data(), 2), 2u);
    EXPECT_EQ(buffer.substr(0, 2), data.substr(123, 2));
    SeekFileChecked(in, 50000);  // beyond the end is no error; there is just nothing to read
    EXPECT_EQ(IoResult(), 0);
    EXPECT_EQ(ReadBlock(in, buffer.data(), 16384), 0u);
    SeekFileChecked(in, -1);
    EXPECT_EQ(IoResult(), DosSeekError);
    CloseFile(in);
}

// Host errors that a test cannot bring about on this machine, with the DOS code each gives.
TEST(DosErrorCode, HostErrorsTheTestsCannotProvoke) {
    struct Case {
        int hostErrno;
        DosOperation op;
        std::uint16_t code;
    };
    const Case cases[] = {
        {EROFS, DosOperation::Create, DosWriteProtected},
        {EROFS, DosOperation::MakeDir, DosWriteProtected},
        {ENOSPC, DosOperation::MakeDir, DosDiskWriteError},
        {EDQUOT, DosOperation::Write, DosDiskWriteError},
        {EDQUOT, DosOperation::Close, DosDiskWriteError},
        {ENFILE, DosOperation::Open, DosTooManyOpenFiles},
        {EIO, DosOperation::Read, DosDiskReadError},
        {EIO, DosOperation::Write, DosDiskWriteError},
        {EIO, DosOperation::Open, DosHardwareFailure},
        {EBADF, DosOperation::Close, DosInvalidHandle},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DosErrorCode(c.hostErrno, c.op), c.code) << std::strerror(c.hostErrno);
    }
}

// ---- Run-time failures of the unchecked operations -------------------------------------------

namespace {

struct FailureCase {
    const char* what;
    void (*body)();
    std::uint16_t code;
};

// The file of the current failure case, set up by the case's body.
DosFile CaseFile;
char CaseBuffer[4096];

// Drive C: on a fresh directory with the file DATA.TXT, opened for reading or for writing.
void OpenCaseFile(bool forWriting) {
    static TempDir root;  // lives until the child ends
    WriteHostFile(root / "DATA.TXT", "some data");
    MapDriveC(root.path);
    if (forWriting) {
        CreateForWrite(CaseFile, "C:\\DATA.TXT");
    } else {
        OpenForRead(CaseFile, "C:\\DATA.TXT");
    }
    if (IoResult() != 0) ADD_FAILURE() << "cannot open the case's file";
}

const FailureCase FailureCases[] = {
    {"reading a closed file", [] { ReadBlock(CaseFile, CaseBuffer, 1); }, DosInvalidHandle},
    {"writing a closed file", [] { WriteBlock(CaseFile, CaseBuffer, 1); }, DosInvalidHandle},
    {"seeking a closed file", [] { SeekFile(CaseFile, 0); }, DosInvalidHandle},
    {"the size of a closed file", [] { FileSizeOf(CaseFile); }, DosInvalidHandle},
    {"the position of a closed file", [] { FilePositionOf(CaseFile); }, DosInvalidHandle},
    {"reading a file open for writing",
     [] {
         OpenCaseFile(true);
         ReadBlock(CaseFile, CaseBuffer, 1);
     },
     DosInvalidHandle},
    {"writing a file open for reading",
     [] {
         OpenCaseFile(false);
         WriteBlock(CaseFile, CaseBuffer, 1);
     },
     DosInvalidHandle},
    {"seeking before the start",
     [] {
         OpenCaseFile(false);
         SeekFile(CaseFile, -5);
     },
     DosSeekError},
    {"a write to a full file system",
     [] {
         SetDriveVariables({{"D", "/dev"}});
         CreateForWrite(CaseFile, "D:\\full");
         if (IoResult() != 0) ADD_FAILURE() << "cannot open /dev/full";
         WriteBlock(CaseFile, CaseBuffer, sizeof CaseBuffer);
     },
     DosDiskWriteError},
    {"a write beyond the file size limit",
     [] {
         OpenCaseFile(true);
         StartProgramServices();  // ignores SIGXFSZ, which would kill the process otherwise
         struct rlimit limit = {1000, 1000};
         if (setrlimit(RLIMIT_FSIZE, &limit) != 0) ADD_FAILURE() << "setrlimit";
         WriteBlock(CaseFile, CaseBuffer, sizeof CaseBuffer);
     },
     DosDiskWriteError},
};

std::size_t CurrentCase = 0;

// Runs the current case as a whole program and checks the failure it leaves pending.
void RunFailureCase() {
    const FailureCase& c = FailureCases[CurrentCase];
    int exitCode = RunAsProgram(c.body);
    EXPECT_TRUE(FailurePending()) << c.what;
    EXPECT_EQ(FailureCode(), c.code) << c.what;
    EXPECT_EQ(exitCode, c.code) << c.what;
}

}  // namespace

TEST(RunTimeFailures, UncheckedOperationsEndTheProgramWithTheirCode) {
    for (CurrentCase = 0; CurrentCase < std::size(FailureCases); ++CurrentCase) {
        SCOPED_TRACE(FailureCases[CurrentCase].what);
        RunFresh(RunFailureCase);
    }
}

FRESH_TEST(RunTimeFailures, AWriteCutByTheSizeLimitKeepsWhatWasWritten) {
    TempDir root;
    MapDriveC(root.path);
    StartProgramServices();
    static DosFile file;
    CreateForWrite(file, "C:\\BIG.BIN");
    ASSERT_EQ(IoResult(), 0);
    struct rlimit limit = {1000, 1000};
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    EXPECT_EQ(RunAsProgram([] { WriteBlock(file, Pattern(4096).data(), 4096); }),
              DosDiskWriteError);
    EXPECT_EQ(ReadHostFile(root / "BIG.BIN"), Pattern(1000));
}

FRESH_TEST(RunTimeFailures, CtrlBreakDuringLongWorkEndsWith255) {
    StartHeadless();
    TempDir root;
    WriteHostFile(root / "DATA.TXT", "data");
    MapDriveC(root.path);
    static DosFile file;
    OpenForRead(file, "C:\\DATA.TXT");
    ASSERT_EQ(IoResult(), 0);
    HeadlessPushBreak();
    Delay(1000);  // time passes, so the next block read looks at the keyboard
    int code = RunAsProgram([] {
        char buffer[4];
        ReadBlock(file, buffer, sizeof buffer);
        ADD_FAILURE() << "the read went on after Ctrl-Break";
    });
    EXPECT_EQ(code, 255);
    EXPECT_FALSE(FailurePending());
}

// A signal that only interrupts: the blocked call it breaks into must look for what else came.
extern "C" void InterruptOnly(int) {}

// An open that waits (a FIFO with no writer) gives way to a Ctrl-Break that arrived meanwhile,
// where it used to be retried for ever.
FRESH_TEST(RunTimeFailures, CtrlBreakEndsAnOpenThatWaits) {
    StartHeadless();
    TempDir dir;
    static std::string fifo = dir / "PIPE";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    struct sigaction action {};
    action.sa_handler = InterruptOnly;  // no SA_RESTART, as the terminal's handlers
    sigaction(SIGALRM, &action, nullptr);
    itimerval every{{0, 100000}, {0, 100000}};
    setitimer(ITIMER_REAL, &every, nullptr);
    HeadlessPushBreak();
    int code = RunAsProgram([] {
        DosFile file;
        OpenArgZero(file, fifo);
        ADD_FAILURE() << "the open came back";
    });
    itimerval off{};
    setitimer(ITIMER_REAL, &off, nullptr);
    EXPECT_EQ(code, 255);
}

// ---- Below the link boundary -------------------------------------------------------------------

// The host entry of a member's file before the create, and how it must look after.
struct EntryCase {
    const char* name;
    int (*make)(const std::string& entry, const std::string& outside);
};

// Below the boundary a create never writes through what it finds: a symbolic link (dangling or
// not), a hard link, a FIFO become a new regular file of their own, the file outside keeps its
// bytes, and nothing new appears outside. Above it the user's own path is followed as before.
FRESH_TEST(CheckedOperations, BelowTheLinkBoundaryACreateMakesANewFileOfItsOwn) {
    TempDir root;
    MakeHostDir(root / "DEST");
    MakeHostDir(root / "OUT");
    WriteHostFile(root / "OUT/FILE", "outside");
    MapDriveC(root.path);
    SetLinkBoundary("C:\\DEST");
    const EntryCase cases[] = {
        {"LINK.TXT",
         [](const std::string& e, const std::string& o) {
             return symlink((o + "/FILE").c_str(), e.c_str());
         }},
        {"DANGLING.TXT",
         [](const std::string& e, const std::string& o) {
             return symlink((o + "/NEW").c_str(), e.c_str());
         }},
        {"HARD.TXT", [](const std::string& e,
                        const std::string& o) { return link((o + "/FILE").c_str(), e.c_str()); }},
        {"FIFO.TXT",
         [](const std::string& e, const std::string&) { return mkfifo(e.c_str(), 0644); }},
        {"PLAIN.TXT",
         [](const std::string& e, const std::string&) {
             WriteHostFile(e, "an older, longer file");
             return 0;
         }},
    };
    for (const EntryCase& c : cases) {
        std::string entry = root / ("DEST/" + std::string(c.name));
        ASSERT_EQ(c.make(entry, root / "OUT"), 0) << c.name;
        struct stat before;
        ASSERT_EQ(lstat(entry.c_str(), &before), 0) << c.name;
        DosFile file;
        CreateForWrite(file, "C:\\DEST\\" + std::string(c.name));
        ASSERT_EQ(IoResult(), 0) << c.name;
        WriteBlock(file, "new", 3);
        // Until the file has its name the entry is what it was.
        struct stat st;
        ASSERT_EQ(lstat(entry.c_str(), &st), 0) << c.name;
        EXPECT_EQ(st.st_mode & S_IFMT, before.st_mode & S_IFMT) << c.name;
        EXPECT_EQ(st.st_ino, before.st_ino) << c.name;
        EXPECT_TRUE(NameFile(file, true)) << c.name;
        CloseFile(file);
        ASSERT_EQ(lstat(entry.c_str(), &st), 0) << c.name;
        EXPECT_TRUE(S_ISREG(st.st_mode) && st.st_nlink == 1) << c.name;
        EXPECT_EQ(ReadHostFile(entry), "new") << c.name;
        EXPECT_EQ(ReadHostFile(root / "OUT/FILE"), "outside") << c.name;
        EXPECT_FALSE(HostExists(root / "OUT/NEW")) << c.name;
    }
    // A directory of the name is still no file.
    MakeHostDir(root / "DEST/DIR.TXT");
    DosFile file;
    CreateForWrite(file, "C:\\DEST\\DIR.TXT");
    EXPECT_EQ(IoResult(), DosAccessDenied);
    // Above the boundary the path is the user's: a link there is followed.
    ASSERT_EQ(symlink((root / "OUT/FILE").c_str(), (root / "ABOVE.TXT").c_str()), 0);
    CreateForWrite(file, "C:\\ABOVE.TXT");
    ASSERT_EQ(IoResult(), 0);
    WriteBlock(file, "mine", 4);
    CloseFile(file);
    EXPECT_EQ(ReadHostFile(root / "OUT/FILE"), "mine");
}

// A symlinked directory below the boundary is no way through: nothing is found, made or
// created behind it, and the walk says why.
FRESH_TEST(DosPaths, BelowTheLinkBoundaryALinkedDirectoryLeadsNowhere) {
    TempDir root;
    MakeHostDir(root / "DEST");
    MakeHostDir(root / "OUT");
    ASSERT_EQ(symlink((root / "OUT").c_str(), (root / "DEST/SUB").c_str()), 0);
    MapDriveC(root.path);
    SetLinkBoundary("C:\\DEST\\");
    EXPECT_TRUE(PathPassesLink("C:\\DEST\\SUB\\X.TXT"));
    EXPECT_FALSE(PathPassesLink("C:\\DEST\\NEW\\X.TXT"));
    EXPECT_EQ(MakeDirectory("C:\\DEST\\SUB\\INNER"), DosPathNotFound);
    std::uint8_t attr = 0;
    EXPECT_EQ(FindFirst("C:\\DEST\\SUB\\X.TXT", AttrAnyEntry, attr), DosPathNotFound);
    // The link itself is an entry, but not a directory.
    ASSERT_EQ(FindFirst("C:\\DEST\\SUB", AttrAnyEntry, attr), 0);
    EXPECT_EQ(attr & AttrDirectory, 0);
    DosFile file;
    CreateForWrite(file, "C:\\DEST\\SUB\\X.TXT");
    EXPECT_EQ(IoResult(), DosPathNotFound);
    EXPECT_TRUE(HostIsDir(root / "OUT"));
    EXPECT_FALSE(HostExists(root / "OUT/INNER"));
    EXPECT_FALSE(HostExists(root / "OUT/X.TXT"));
    // Without the boundary the link is followed, as any path the user names.
    SetLinkBoundary("");
    EXPECT_EQ(MakeDirectory("C:\\DEST\\SUB\\INNER"), 0);
    EXPECT_TRUE(HostIsDir(root / "OUT/INNER"));
}

// Below the boundary the directory a walk reached stays open for the next file in it: it is the
// directory itself, so a link put in the place of its name afterwards leads nowhere, and once the
// kept directories are given up (a directory made, a wait for a key, the pass's end) the name is
// walked afresh and the link refused.
FRESH_TEST(DosPaths, AKeptDirectoryIsTheOneWalkedToNeverALinkPutInItsPlace) {
    TempDir root;
    MakeHostDir(root / "DEST");
    MakeHostDir(root / "DEST/SUB");
    MakeHostDir(root / "OUT");
    MapDriveC(root.path);
    SetLinkBoundary("C:\\DEST");
    // Creates C:\DEST\SUB\NAME and writes its name into it; the result code.
    auto create = [](const std::string& name) {
        DosFile file;
        CreateForWrite(file, "C:\\DEST\\SUB\\" + name);
        std::uint16_t code = IoResult();
        if (code == 0) {
            WriteBlock(file, name.data(), static_cast<std::uint32_t>(name.size()));
            EXPECT_TRUE(NameFile(file, true));
            CloseFile(file);
        }
        return code;
    };
    // Puts a link to OUT where SUB was, the directory moved to `moved`.
    auto swap = [&root](const std::string& moved) {
        ASSERT_EQ(rename((root / "DEST/SUB").c_str(), (root / ("DEST/" + moved)).c_str()), 0);
        ASSERT_EQ(symlink((root / "OUT").c_str(), (root / "DEST/SUB").c_str()), 0);
    };
    // Takes the link away and makes SUB a directory again.
    auto restore = [&root]() {
        ASSERT_EQ(unlink((root / "DEST/SUB").c_str()), 0);
        MakeHostDir(root / "DEST/SUB");
    };
    ASSERT_EQ(create("A.TXT"), 0);
    swap("MOVED1");
    EXPECT_EQ(create("B.TXT"), 0);
    EXPECT_EQ(ReadHostFile(root / "DEST/MOVED1/B.TXT"), "B.TXT");
    ForgetKeptDirectories();
    EXPECT_EQ(create("C.TXT"), DosPathNotFound);
    EXPECT_TRUE(PathPassesLink("C:\\DEST\\SUB\\C.TXT"));
    // A directory made gives the kept ones up.
    restore();
    ASSERT_EQ(create("D.TXT"), 0);
    swap("MOVED2");
    ASSERT_EQ(MakeDirectory("C:\\DEST\\NEW"), 0);
    EXPECT_EQ(create("E.TXT"), DosPathNotFound);
    // So does the pass's end, and nothing is kept until a boundary is set again.
    restore();
    ASSERT_EQ(create("F.TXT"), 0);
    StopKeepingDirectories();
    swap("MOVED3");
    EXPECT_EQ(create("G.TXT"), DosPathNotFound);
    restore();
    SetLinkBoundary("C:\\DEST");
    ASSERT_EQ(create("H.TXT"), 0);
    swap("MOVED4");
    EXPECT_EQ(create("I.TXT"), 0);
    EXPECT_EQ(ReadHostFile(root / "DEST/MOVED4/I.TXT"), "I.TXT");
    // Whatever was kept, nothing ever went through the link.
    for (const char* name : {"B.TXT", "C.TXT", "E.TXT", "G.TXT", "I.TXT"}) {
        EXPECT_FALSE(HostExists(root / ("OUT/" + std::string(name)))) << name;
    }
    EXPECT_EQ(ReadHostFile(root / "DEST/MOVED1/A.TXT"), "A.TXT");
    EXPECT_EQ(ReadHostFile(root / "DEST/MOVED2/D.TXT"), "D.TXT");
    EXPECT_EQ(ReadHostFile(root / "DEST/MOVED3/F.TXT"), "F.TXT");
    SetLinkBoundary("");
}

// While the installer waits for a key a person may change the tree: the key gives the kept
// directories up, and the next file is walked to afresh.
FRESH_TEST(DosPaths, AWaitForAKeyGivesTheKeptDirectoriesUp) {
    TempDir root;
    MakeHostDir(root / "DEST");
    MakeHostDir(root / "DEST/SUB");
    MakeHostDir(root / "OUT");
    MapDriveC(root.path);
    StartHeadless();
    SetLinkBoundary("C:\\DEST");
    DosFile file;
    CreateForWrite(file, "C:\\DEST\\SUB\\A.TXT");
    ASSERT_EQ(IoResult(), 0);
    EXPECT_TRUE(NameFile(file, true));
    CloseFile(file);
    ASSERT_EQ(rename((root / "DEST/SUB").c_str(), (root / "DEST/MOVED").c_str()), 0);
    ASSERT_EQ(symlink((root / "OUT").c_str(), (root / "DEST/SUB").c_str()), 0);
    HeadlessPushKey('x');
    EXPECT_EQ(ReadKey(), 'x');
    CreateForWrite(file, "C:\\DEST\\SUB\\B.TXT");
    EXPECT_EQ(IoResult(), DosPathNotFound);
    EXPECT_FALSE(HostExists(root / "DEST/MOVED/B.TXT"));
    EXPECT_FALSE(HostExists(root / "OUT/B.TXT"));
    SetLinkBoundary("");
}

// Where the directory will not let an entry be made, every file below the boundary is refused
// and keeps its bytes: none is emptied in place, so none of another name can be reached.
FRESH_TEST(CheckedOperations, BelowTheLinkBoundaryAFixedDirectoryRefusesEveryFile) {
    BecomeUnprivileged();
    TempDir root;
    MakeHostDir(root / "DEST");
    WriteHostFile(root / "OUTSIDE", "outside");
    WriteHostFile(root / "DEST/PLAIN.TXT", "an older, longer file");
    ASSERT_EQ(symlink((root / "OUTSIDE").c_str(), (root / "DEST/LINK.TXT").c_str()), 0);
    ASSERT_EQ(chmod((root / "DEST").c_str(), 0555), 0);
    MapDriveC(root.path);
    SetLinkBoundary("C:\\DEST");
    for (const char* name : {"PLAIN.TXT", "LINK.TXT", "NEW.TXT"}) {
        DosFile file;
        CreateForWrite(file, "C:\\DEST\\" + std::string(name));
        EXPECT_EQ(IoResult(), DosAccessDenied) << name;
        EXPECT_LT(file.fd, 0) << name;
    }
    EXPECT_EQ(ReadHostFile(root / "DEST/PLAIN.TXT"), "an older, longer file");
    EXPECT_EQ(ReadHostFile(root / "OUTSIDE"), "outside");
    EXPECT_FALSE(HostExists(root / "DEST/NEW.TXT"));
}

// ---- Files replaced whole -------------------------------------------------------------------

namespace {

// Every entry of a host directory, hidden ones too, sorted.
std::vector<std::string> EntriesOf(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// What lies under the name before the file is made, and how the file ends.
struct WholeCase {
    const char* what;
    const char* before;  // the old file's bytes; nullptr: no entry; "->" a link to OUTSIDE
    bool name;           // NameFile is called (else the file is closed unnamed)
    bool replace;        // NameFile's `replace`
    const char* after;   // the bytes the name then reads; "->": still the link
};

const WholeCase WholeCases[] = {
    {"a new name", nullptr, true, true, "new"},
    {"over an old file", "old and longer", true, true, "new"},
    {"over a link, which is replaced", "->", true, true, "new"},
    {"damaged data over an old file, which is kept", "old and longer", true, false,
     "old and longer"},
    {"damaged data over a link, which is kept", "->", true, false, "->"},
    {"damaged data where nothing was", nullptr, true, false, "new"},
    {"closed unnamed over an old file", "old and longer", false, false, "old and longer"},
    {"closed unnamed where nothing was", nullptr, false, false, nullptr},
};

// Runs every case in DEST, with unnamed files or with hidden names.
void RunWholeCases(bool unnamedOff) {
    SetUnnamedFilesOff(unnamedOff);
    TempDir root;
    MakeHostDir(root / "DEST");
    WriteHostFile(root / "OUTSIDE", "outside");
    MapDriveC(root.path);
    SetLinkBoundary("C:\\DEST");
    const std::string entry = root / "DEST/FILE.TXT";
    for (const WholeCase& c : WholeCases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(entry);
        const std::string link = "->";
        if (c.before != nullptr && c.before == link) {
            ASSERT_EQ(symlink((root / "OUTSIDE").c_str(), entry.c_str()), 0);
        } else if (c.before != nullptr) {
            WriteHostFile(entry, c.before);
        }
        DosFile file;
        CreateForWrite(file, "C:\\DEST\\FILE.TXT");
        ASSERT_EQ(IoResult(), 0);
        WriteBlock(file, "new", 3);
        EXPECT_EQ(EntriesOf(root / "DEST").size(),
                  (c.before != nullptr ? 1u : 0u) + (unnamedOff ? 1u : 0u))
            << "the file in the making has a name only when it must";
        if (c.name) {
            EXPECT_TRUE(NameFile(file, c.replace));
            EXPECT_EQ(IoResult(), 0);
        }
        CloseFile(file);
        EXPECT_EQ(ReadHostFile(root / "OUTSIDE"), "outside");
        if (c.after == nullptr) {
            EXPECT_TRUE(EntriesOf(root / "DEST").empty());
            continue;
        }
        EXPECT_EQ(EntriesOf(root / "DEST"), std::vector<std::string>{"FILE.TXT"});
        if (c.after == link) {
            EXPECT_TRUE(std::filesystem::is_symlink(entry));
        } else {
            EXPECT_FALSE(std::filesystem::is_symlink(entry));
            EXPECT_EQ(ReadHostFile(entry), c.after);
        }
    }
    SetLinkBoundary("");
}

}  // namespace

// Below the boundary a file takes its name whole at NameFile or never: until then the name
// keeps what it had, a file closed unnamed leaves nothing, damaged data (replace false) takes
// only a name nothing has, and no other entry is ever left in the directory.
FRESH_TEST(WholeFiles, AFileTakesItsNameWholeOrNotAtAll) {
    RunWholeCases(false);
}

// The same where the file system has no unnamed files, through hidden names.
FRESH_TEST(WholeFiles, TheSameUnderHiddenNames) {
    RunWholeCases(true);
}

// A file of the name that may not be written (0444) is replaced like any other, as the
// directory's write permission allows; a directory of the name is refused before any data.
FRESH_TEST(WholeFiles, AReadOnlyFileIsReplacedADirectoryRefused) {
    BecomeUnprivileged();
    TempDir root;
    MakeHostDir(root / "DEST");
    MakeHostDir(root / "DEST/DIR.TXT");
    WriteHostFile(root / "DEST/RO.TXT", "read-only");
    ASSERT_EQ(chmod((root / "DEST/RO.TXT").c_str(), 0444), 0);
    MapDriveC(root.path);
    SetLinkBoundary("C:\\DEST");
    DosFile file;
    CreateForWrite(file, "C:\\DEST\\RO.TXT");
    ASSERT_EQ(IoResult(), 0);
    WriteBlock(file, "new", 3);
    EXPECT_TRUE(NameFile(file, true));
    CloseFile(file);
    EXPECT_EQ(ReadHostFile(root / "DEST/RO.TXT"), "new");
    CreateForWrite(file, "C:\\DEST\\DIR.TXT");
    EXPECT_EQ(IoResult(), DosAccessDenied);
    EXPECT_TRUE(HostIsDir(root / "DEST/DIR.TXT"));
    EXPECT_EQ(EntriesOf(root / "DEST"), (std::vector<std::string>{"DIR.TXT", "RO.TXT"}));
    SetLinkBoundary("");
}

// A run that ends with a file in the making (a signal, a failed write) leaves the name as it was
// and no trace in the directory: the file is given up as the run ends.
FRESH_TEST(WholeFiles, ARunThatEndsMidFileLeavesTheOldFile) {
    for (bool unnamedOff : {false, true}) {
        SCOPED_TRACE(unnamedOff ? "hidden names" : "unnamed files");
        SetUnnamedFilesOff(unnamedOff);
        TempDir root;
        MakeHostDir(root / "DEST");
        WriteHostFile(root / "DEST/A.TXT", "old");
        MapOnlyDrive(2, root.path);
        SetLinkBoundary("C:\\DEST");
        static DosFile file;
        CreateForWrite(file, "C:\\DEST\\A.TXT");
        ASSERT_EQ(IoResult(), 0);
        EXPECT_EQ(RunAsProgram([] {
                      WriteBlock(file, "partial", 7);
                      RunError(DosDiskWriteError);
                  }),
                  DosDiskWriteError);
        ClearFailure();
        CloseFile(file);  // as the pass's end does
        EXPECT_EQ(ReadHostFile(root / "DEST/A.TXT"), "old");
        EXPECT_EQ(EntriesOf(root / "DEST"), std::vector<std::string>{"A.TXT"});
        SetLinkBoundary("");
    }
}

// A text with numbers put in (printf's way).
template <typename... Numbers>
std::string Numbered(const char* format, Numbers... numbers) {
    char text[64];
    std::snprintf(text, sizeof text, format, numbers...);
    return text;
}

// Makes C:\<path> below the boundary, writes `text` into it and names it; the result code.
std::uint16_t InstallFile(const std::string& path, const std::string& text,
                          std::uint16_t mode = 0666) {
    DosFile file;
    CreateForWrite(file, "C:\\" + path, mode);
    std::uint16_t code = IoResult();
    if (code == 0) {
        WriteBlock(file, text.data(), static_cast<std::uint32_t>(text.size()));
        EXPECT_TRUE(NameFile(file, true)) << path;
        CloseFile(file);
    }
    return code;
}

// The destination is held for the whole pass: renamed, with a link to a directory outside in
// its place, it still receives every file, every directory made and every look (a directory
// made is found again), through a wait for a key too. Nothing goes through the link.
FRESH_TEST(DosPaths, TheDestinationIsHeldForTheWholePass) {
    TempDir root;
    MakeHostDir(root / "DEST");
    MakeHostDir(root / "OUT");
    MapDriveC(root.path);
    SetLinkBoundary("C:\\DEST");
    ASSERT_EQ(InstallFile("DEST\\A.TXT", "a"), 0);
    ASSERT_EQ(rename((root / "DEST").c_str(), (root / "MOVED").c_str()), 0);
    ASSERT_EQ(symlink((root / "OUT").c_str(), (root / "DEST").c_str()), 0);
    EXPECT_EQ(InstallFile("DEST\\B.TXT", "b"), 0);
    ASSERT_EQ(MakeDirectory("C:\\DEST\\NEW"), 0);
    std::uint8_t attr = 0;
    EXPECT_EQ(FindFirst("C:\\DEST\\NEW", AttrAnyEntry, attr), 0);
    EXPECT_EQ(attr & AttrDirectory, AttrDirectory);
    EXPECT_EQ(InstallFile("DEST\\NEW\\C.TXT", "c"), 0);
    ForgetKeptDirectories();  // a wait for a key
    EXPECT_EQ(InstallFile("DEST\\NEW\\D.TXT", "d"), 0);
    EXPECT_EQ(InstallFile("DEST\\E.TXT", "e"), 0);
    SetLinkBoundary("");
    EXPECT_EQ(EntriesOf(root / "OUT"), std::vector<std::string>{});
    EXPECT_EQ(ReadHostFile(root / "MOVED/B.TXT"), "b");
    EXPECT_EQ(ReadHostFile(root / "MOVED/NEW/C.TXT"), "c");
    EXPECT_EQ(ReadHostFile(root / "MOVED/NEW/D.TXT"), "d");
    EXPECT_EQ(ReadHostFile(root / "MOVED/E.TXT"), "e");
}

// Out of descriptors, the kept directories give way: 40 files in 8 directories visited in turn
// install with room for only the member's directory and its file beside what the test holds.
// The destination gives way last, and opened again it must be the directory the pass began
// with: one put in its place meanwhile receives nothing.
FRESH_TEST(DosPaths, KeptDirectoriesGiveWayWhenDescriptorsRunOut) {
    TempDir root;
    MakeHostDir(root / "DEST");
    MapDriveC(root.path);
    SetLinkBoundary("C:\\DEST");
    for (int d = 0; d < 8; ++d) ASSERT_EQ(MakeDirectory(Numbered("C:\\DEST\\D%d", d)), 0);
    // Room for two descriptors more than are open now.
    int highest = 2;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        highest = std::max(highest, std::stoi(entry.path().filename().string()));
    }
    struct rlimit before = {};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &before), 0);
    // The soft limit only, so that the test can lift it again once the installs are done.
    struct rlimit limit = {static_cast<rlim_t>(highest + 3), before.rlim_max};
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);
    for (int i = 0; i < 40; ++i) {
        const std::string path = Numbered("DEST\\D%d\\F%d", i % 8, i);
        EXPECT_EQ(InstallFile(path, path), 0) << path;
    }
    // The checks below are the test's own and need descriptors of their own (reading a file
    // back; the sanitizers' runtime opens a pipe to test memory), so the room ends here.
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &before), 0);
    for (int i = 0; i < 40; ++i) {
        EXPECT_EQ(ReadHostFile(root / Numbered("DEST/D%d/F%d", i % 8, i)),
                  Numbered("DEST\\D%d\\F%d", i % 8, i));
    }
    while (GiveUpOldestKeptDirectory()) {
    }
    ASSERT_EQ(rename((root / "DEST").c_str(), (root / "MOVED").c_str()), 0);
    MakeHostDir(root / "DEST");
    MakeHostDir(root / "DEST/D0");
    EXPECT_EQ(InstallFile("DEST\\D0\\LATE", "late"), DosPathNotFound);
    EXPECT_EQ(InstallFile("DEST\\LATE", "late"), DosPathNotFound);
    EXPECT_EQ(EntriesOf(root / "DEST"), std::vector<std::string>{"D0"});
    SetLinkBoundary("");
}

// A busy directory is read once a pass: another program's changes (its time set apart each
// time, so that they show on any file system) do not send the installer back to read the whole
// directory for each new member, and names the installer gives it are kept in what it read. A
// re-install over names of the folded form needs no read at all; a name with small letters
// still finds the first name in byte order of those that fold alike, and after a wait for a key
// a name another program made meanwhile is found.
FRESH_TEST(DosPaths, ABusyDirectoryIsReadOnceAPass) {
    TempDir root;
    MakeHostDir(root / "BIG");
    for (int i = 0; i < 500; ++i) WriteHostFile(root / Numbered("BIG/E%d", i), "");
    WriteHostFile(root / "BIG/ReadMe.Txt", "old");
    WriteHostFile(root / "BIG/README.TXT", "old");
    MapDriveC(root.path);
    SetLinkBoundary("C:\\BIG");
    const std::uint64_t before = DirectoryScanCount();
    for (int i = 0; i < 100; ++i) {
        WriteHostFile(root / "BIG/other", "x");
        ASSERT_EQ(unlink((root / "BIG/other").c_str()), 0);
        struct timespec times[2] = {{0, UTIME_OMIT}, {1000000000 + i, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, (root / "BIG").c_str(), times, 0), 0);
        ASSERT_EQ(InstallFile(Numbered("BIG\\M%d.TXT", i), "new"), 0);
    }
    EXPECT_EQ(DirectoryScanCount() - before, 1u);
    // Over the same names, afresh: each is found by its exact name.
    SetLinkBoundary("C:\\BIG");
    const std::uint64_t again = DirectoryScanCount();
    for (int i = 0; i < 100; ++i) {
        ASSERT_EQ(InstallFile(Numbered("BIG\\M%d.TXT", i), "again"), 0);
    }
    EXPECT_EQ(DirectoryScanCount(), again);
    EXPECT_EQ(ReadHostFile(root / "BIG/M42.TXT"), "again");
    // "readme.txt" finds README.TXT, which comes first in byte order.
    ASSERT_EQ(InstallFile("BIG\\readme.txt", "new"), 0);
    EXPECT_EQ(ReadHostFile(root / "BIG/README.TXT"), "new");
    EXPECT_EQ(ReadHostFile(root / "BIG/ReadMe.Txt"), "old");
    WriteHostFile(root / "BIG/Later.txt", "other");
    struct timespec times[2] = {{0, UTIME_OMIT}, {2000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (root / "BIG").c_str(), times, 0), 0);
    ForgetKeptDirectories();  // a wait for a key
    ASSERT_EQ(InstallFile("BIG\\LATER.TXT", "new"), 0);
    EXPECT_EQ(ReadHostFile(root / "BIG/Later.txt"), "new");
    EXPECT_FALSE(HostExists(root / "BIG/LATER.TXT"));
    SetLinkBoundary("");
}

// Files removed one after another from a busy directory keep its listing: the directory is read
// once for them all, not again after each removal, and a removed name is found no more until a
// file takes it again. Where the name removed was one of two that fold alike, the other is
// found next, as a fresh read of the directory finds it.
FRESH_TEST(DosPaths, RemovedFilesLeaveTheListingCurrent) {
    TempDir root;
    MakeHostDir(root / "BIG");
    for (int i = 0; i < 100; ++i) WriteHostFile(root / Numbered("BIG/e%d", i), "");
    WriteHostFile(root / "BIG/README.TXT", "first");
    WriteHostFile(root / "BIG/ReadMe.Txt", "second");
    MapDriveC(root.path);
    SetLinkBoundary("C:\\BIG");
    const std::uint64_t before = DirectoryScanCount();
    struct stat status;
    for (int i = 0; i < 100; ++i) {
        const std::string path = Numbered("C:\\BIG\\e%d", i);
        ASSERT_TRUE(StatEntry(path, status)) << path;
        ASSERT_EQ(RemoveEntry(path, false), 0) << path;
        EXPECT_FALSE(StatEntry(path, status)) << path;
    }
    EXPECT_EQ(DirectoryScanCount() - before, 1u);
    EXPECT_EQ(InstallFile("BIG\\e7", "back"), 0);
    EXPECT_EQ(ReadHostFile(root / "BIG/e7"), "back");
    // "readme.txt" is README.TXT, first in byte order; once it goes, ReadMe.Txt.
    ASSERT_EQ(RemoveEntry("C:\\BIG\\readme.txt", false), 0);
    EXPECT_FALSE(HostExists(root / "BIG/README.TXT"));
    ASSERT_EQ(InstallFile("BIG\\readme.txt", "new"), 0);
    EXPECT_EQ(ReadHostFile(root / "BIG/ReadMe.Txt"), "new");
    EXPECT_FALSE(HostExists(root / "BIG/README.TXT"));
    SetLinkBoundary("");
}

// The recorded permission bits given to the create come out as the separate call would give
// them: less the creation mask, and SetFilePermissions with the same bits changes nothing, with
// other bits it still gives them.
FRESH_TEST(WholeFiles, TheModeGivenToTheCreateIsTheModeLessTheMask) {
    TempDir root;
    MakeHostDir(root / "DEST");
    MapDriveC(root.path);
    umask(027);
    SetLinkBoundary("C:\\DEST");
    struct Case {
        std::uint16_t made;   // given to CreateForWrite
        std::uint16_t given;  // then to SetFilePermissions
        mode_t expected;
    };
    const Case cases[] = {{0755, 0755, 0750}, {0644, 0644, 0640},   {0444, 0444, 0440},
                          {0777, 0777, 0750}, {04755, 04755, 0750}, {0666, 0600, 0600}};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const std::string name = Numbered("F%d", static_cast<int>(i));
        DosFile file;
        CreateForWrite(file, "C:\\DEST\\" + name, c.made);
        ASSERT_EQ(IoResult(), 0);
        WriteBlock(file, "x", 1);
        EXPECT_TRUE(SetFilePermissions(file, c.given));
        EXPECT_TRUE(NameFile(file, true));
        CloseFile(file);
        struct stat st;
        ASSERT_EQ(stat((root / Numbered("DEST/F%d", static_cast<int>(i))).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.expected) << std::oct << c.made;
    }
    SetLinkBoundary("");
}

// ---- The program's own file --------------------------------------------------------------------

FRESH_TEST(ArgZeroFile, OpensTheRunningImage) {
    DosFile file;
    OpenArgZero(file, ArgZero());
    ASSERT_EQ(IoResult(), 0);
    char magic[4] = {};
    EXPECT_EQ(ReadBlock(file, magic, 4), 4u);
    EXPECT_EQ(std::string(magic, 4), std::string("\x7F") + "ELF");
    struct stat st;
    ASSERT_EQ(stat("/proc/self/exe", &st), 0);
    EXPECT_EQ(FileSizeOf(file), st.st_size);
    CloseFile(file);
}

FRESH_TEST(ArgZeroFile, AnotherPathIsAHostPathInCodePage437) {
    TempDir dir;
    WriteHostFile(dir / "\u00E9t\u00E9.bin", "payload");
    DosFile file;
    std::string path;
    ASSERT_TRUE(Utf8ToCp437(dir / "\u00E9t\u00E9.bin", path));
    OpenArgZero(file, path);
    ASSERT_EQ(IoResult(), 0);
    char buffer[16];
    EXPECT_EQ(ReadBlock(file, buffer, sizeof buffer), 7u);
    EXPECT_EQ(std::string(buffer, 7), "payload");
    CloseFile(file);
    OpenArgZero(file, dir.path + "/missing.bin");
    EXPECT_EQ(IoResult(), DosFileNotFound);
}
