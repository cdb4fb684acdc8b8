// Faults around a running installer, each end to end in tmux: a file size limit and a full disk
// in the middle of a member, a read-only destination directory and a read-only file of a
// member's name (as an unprivileged user, since root ignores permissions), a path component
// that is a file, the installer's own file removed or truncated while it runs, SIGTERM, SIGHUP
// and SIGINT at a prompt and during extraction, the terminal resized during extraction, and a
// terminal smaller than 80 x 25. Each must end as the engine defines it, with the terminal
// given back and the files installed before the fault intact.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/faults/session.h"
#include "tests/support/archivebuild.h"
#include "tests/support/fresh.h"

namespace {

constexpr const char* DiskWriteError = "Disk write error.";
constexpr const char* SpaceQuestion = "Not enough free space on drive C: for the installation.";
const std::string FirstText = "installed before the fault";

TestMember First() {
    return StoredMember("FIRST.TXT", FirstText);
}

// The name and text of member `index` of the many-member archive: a hundred to a directory, so
// that no directory grows long.
std::string ManyName(int index) {
    char name[32];
    std::snprintf(name, sizeof name, "D%03d\\M%05d.TXT", index / 100, index);
    return name;
}
std::string ManyText(int index) {
    return "member " + std::to_string(index) + " of many\r\n";
}

// An archive of many small stored members: their extraction takes long enough to be caught in
// the middle of it.
constexpr int ManyCount = 8000;
std::string ManyMembers() {
    std::vector<TestMember> members;
    for (int i = 0; i < ManyCount; ++i) members.push_back(StoredMember(ManyName(i), ManyText(i)));
    return BuildArchive(members);
}

// Checks the members of the many-member archive below `dir`: each file there whole, the one
// being written when the run ended included (it is there whole or not at all), and nothing else
// beside them. Returns how many are there.
int CheckManyMembers(const std::string& dir) {
    int present = 0;
    int empty = 0;
    for (const std::string& name : FilesBelow(dir)) {
        int index = std::stoi(name.substr(6, 5));
        std::string text = ReadHostFile(dir + "/" + name);
        ++present;
        if (text.empty()) {
            ++empty;
        } else {
            EXPECT_EQ(text, ManyText(index)) << name;
        }
    }
    EXPECT_EQ(empty, 0) << "files left empty";
    for (const std::string& entry : EntriesBelow(dir)) {
        EXPECT_TRUE(entry.size() == 4 || (entry.size() == 15 && entry[4] == '/' && entry[5] == 'M'))
            << "left behind: " << entry;
    }
    return present;
}

// An installer in `work` with the archive behind it.
std::string Installer(const TempDir& work, const std::string& archive) {
    std::string setup = work / "setup";
    MakeInstaller(setup, archive);
    return setup;
}

// Answers the boxes shown one after another with Enter, then the completion message.
void AnswerBoxesAndComplete(TmuxPane& pane, const std::vector<std::string>& boxes) {
    for (const std::string& box : boxes) {
        ASSERT_TRUE(pane.WaitForText(box)) << "no \"" << box << "\"\n" << pane.Dump();
        pane.SendKeys({"Enter"});
    }
    ASSERT_TRUE(pane.WaitForText(CompleteText)) << pane.Dump();
    pane.SendKeys({"Enter"});
}

// ---- A member that no longer fits ------------------------------------------------------------

// A file size limit or a full disk stops the write in the middle of BIG.DAT: the run-time
// failure's box, exit code 0, FIRST.TXT whole and nothing of BIG.DAT, which never took its
// name, nor any other entry.
void ExpectWriteStopsMidMember(TmuxPane& pane, const std::string& dir, bool anyway = false) {
    ASSERT_TRUE(StartInstallation(pane, "RA", true));
    if (anyway) {
        ASSERT_TRUE(pane.WaitForText(SpaceQuestion)) << pane.Dump();
        pane.SendKeys({"y"});
    }
    ASSERT_TRUE(pane.WaitForText(RunTimeErrorText)) << pane.Dump();
    EXPECT_TRUE(pane.Shows(DiskWriteError)) << pane.Dump();
    pane.SendKeys({"Enter"});
    EXPECT_EQ(pane.WaitForExit(), 0);
    ExpectTerminalGivenBack(pane);
    EXPECT_EQ(ReadHostFile(dir + "/FIRST.TXT"), FirstText);
    EXPECT_EQ(EntriesBelow(dir), std::vector<std::string>{"FIRST.TXT"});
}

TEST(FullDisk, AFileSizeLimitMidMember) {
    TempDir work;
    TempDir drive;
    std::string big = Pattern(300 * 1024);
    std::string setup = Installer(work, BuildArchive({First(), StoredMember("BIG.DAT", big)}));
    // 100 blocks are at most 100 KiB, whatever the shell's block size.
    TmuxPane pane("(ulimit -f 100; exec " + Quoted(setup) + ")", InstallerOptions(drive.path));
    ExpectWriteStopsMidMember(pane, drive / "RA");
}

// A member whose declared size fits where its data does not: no question (today's screens), and
// the write that fails is caught as before.
TEST(FullDisk, ADiskThatFillsUpMidMember) {
    TempDir work;
    TempDir drive;
    SmallDisk disk(drive.path);
    if (!disk.mounted) GTEST_SKIP() << "a file system cannot be mounted here (not root?)";
    TestMember big = StoredMember("BIG.DAT", Pattern(600 * 1024));
    big.uncompressedSize = 1000;
    std::string setup = Installer(work, BuildArchive({First(), big}));
    TmuxPane pane(Quoted(setup), InstallerOptions(drive.path));
    ExpectWriteStopsMidMember(pane, drive / "RA");
}

// A disk too small for what the members declare: before anything is written, the question in
// the yes/no box naming the drive, the space needed and the space free, No selected. Yes
// installs anyway, into the write that fails; No (Enter) ends the run as abandoned, nothing
// written.
TEST(FullDisk, ADiskTooSmallIsAskedAboutFirst) {
    for (bool anyway : {true, false}) {
        SCOPED_TRACE(anyway ? "Yes" : "No");
        TempDir work;
        TempDir drive;
        SmallDisk disk(drive.path);
        if (!disk.mounted) GTEST_SKIP() << "a file system cannot be mounted here (not root?)";
        std::string setup =
            Installer(work, BuildArchive({First(), StoredMember("BIG.DAT", Pattern(600 * 1024))}));
        TmuxPane pane(Quoted(setup), InstallerOptions(drive.path));
        if (anyway) {
            ExpectWriteStopsMidMember(pane, drive / "RA", true);
            continue;
        }
        ASSERT_TRUE(StartInstallation(pane, "RA", true));
        ASSERT_TRUE(pane.WaitForText(SpaceQuestion)) << pane.Dump();
        EXPECT_TRUE(pane.Shows("Space needed: 604 KB    Space free: ")) << pane.Dump();
        EXPECT_TRUE(pane.Shows("Install anyway?")) << pane.Dump();
        EXPECT_TRUE(pane.Shows("\u25BANO\u25C4")) << pane.Dump();  // No is selected
        pane.SendKeys({"Enter"});
        EXPECT_EQ(pane.WaitForExit(), 0);
        ExpectTerminalGivenBack(pane);
        EXPECT_TRUE(EntriesBelow(drive / "RA").empty());
    }
}

// ---- Permissions and the destination's shape ---------------------------------------------------

// A destination the installer may not write into: every member is refused on its action line
// and passed over after Enter, and the run completes with nothing written.
TEST(Permissions, AReadOnlyDestinationDirectory) {
    TempDir work;
    TempDir drive;
    OpenToAll(work.path);
    OpenToAll(drive.path);
    std::string setup = Installer(work, BuildArchive({First(), StoredMember("SECOND.TXT", "2")}));
    ASSERT_EQ(mkdir((drive / "RA").c_str(), 0555), 0);

    TmuxPane pane(AsUnprivileged(Quoted(setup)), InstallerOptions(drive.path));
    ASSERT_TRUE(StartInstallation(pane, "RA", false));
    AnswerBoxesAndComplete(pane, {"Could not open FIRST.TXT!!", "Could not open SECOND.TXT!!"});
    EXPECT_EQ(pane.WaitForExit(), 0);
    ExpectTerminalGivenBack(pane);
    EXPECT_TRUE(FilesBelow(drive.path).empty());
}

// A read-only file of a member's name is replaced like any other, as the directory's write
// permission allows (unzip and tar do the same); no box is shown.
TEST(Permissions, AnExistingReadOnlyFileOfAMembersName) {
    TempDir work;
    TempDir drive;
    OpenToAll(work.path);
    OpenToAll(drive.path);
    std::string setup = Installer(work, BuildArchive({First(), StoredMember("SECOND.TXT", "2")}));
    std::string dir = drive / "RA";
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    WriteHostFile(dir + "/FIRST.TXT", "the file that was there");
    ASSERT_EQ(chmod((dir + "/FIRST.TXT").c_str(), 0444), 0);
    if (geteuid() == 0) {
        ASSERT_EQ(chown(dir.c_str(), NobodyId, NobodyId), 0);
    }

    TmuxPane pane(AsUnprivileged(Quoted(setup)), InstallerOptions(drive.path));
    ASSERT_TRUE(StartInstallation(pane, "RA", false));
    AnswerBoxesAndComplete(pane, {});
    EXPECT_EQ(pane.WaitForExit(), 0);
    ExpectTerminalGivenBack(pane);
    EXPECT_EQ(ReadHostFile(dir + "/FIRST.TXT"), FirstText);
    EXPECT_EQ(ReadHostFile(dir + "/SECOND.TXT"), "2");
}

// A member below a directory whose name an existing file takes: the stop "Unable to create:".
TEST(Destination, APathComponentThatIsAFile) {
    TempDir work;
    TempDir drive;
    std::string setup =
        Installer(work, BuildArchive({First(), StoredMember("SUB\\INNER.TXT", "inner")}));
    std::string dir = drive / "RA";
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    WriteHostFile(dir + "/SUB", "a file, not a directory");

    TmuxPane pane(Quoted(setup), InstallerOptions(drive.path));
    ASSERT_TRUE(StartInstallation(pane, "RA", false));
    ASSERT_TRUE(pane.WaitForText("Unable to create:")) << pane.Dump();
    pane.SendKeys({"Enter"});
    EXPECT_EQ(pane.WaitForExit(), 0);
    ExpectTerminalGivenBack(pane);
    EXPECT_EQ(ReadHostFile(dir + "/FIRST.TXT"), FirstText);
    EXPECT_EQ(ReadHostFile(dir + "/SUB"), "a file, not a directory");
    EXPECT_EQ(FilesBelow(dir), (std::vector<std::string>{"FIRST.TXT", "SUB"}));
}

// ---- What already lies in the destination ---------------------------------------------------

// The shape a test gives the destination before the run: `dest` is the destination directory,
// `outside` a directory beside it holding the file "target". False when this machine cannot make
// the shape (a device node needs root).
using MakeShape = bool (*)(const std::string& dest, const std::string& outside);

struct ShapeCase {
    const char* name;
    MakeShape make;
    bool refused;  // the member SUB\B.TXT is refused ("Could not open"); else A.TXT replaced
};

void PrintTo(const ShapeCase& c, std::ostream* out) {
    *out << c.name;
}

const std::string OutsideText = "the file outside";

class DestinationShapes : public ::testing::TestWithParam<ShapeCase> {};

// Whatever lies in the destination, no write reaches outside it: the file outside keeps its
// bytes and nothing appears beside it; a member's own entry becomes a regular file of its own
// with the member's bytes, a member below a symlinked directory is refused and the run goes on;
// and no run hangs.
TEST_P(DestinationShapes, NeverRedirectAWrite) {
    const ShapeCase& c = GetParam();
    TempDir work;
    TempDir drive;
    std::string dest = drive / "RA";
    std::string outside = drive / "OUTSIDE";
    ASSERT_EQ(mkdir(dest.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(outside.c_str(), 0755), 0);
    WriteHostFile(outside + "/target", OutsideText);
    if (!c.make(dest, outside)) GTEST_SKIP() << "this machine cannot make the shape";
    std::string setup =
        Installer(work, BuildArchive({StoredMember("A.TXT", "member a"),
                                      StoredMember("SUB\\B.TXT", "member b"), First()}));
    auto started = std::chrono::steady_clock::now();
    TmuxPane pane(Quoted(setup), InstallerOptions(drive.path));
    ASSERT_TRUE(StartInstallation(pane, "RA", false));
    if (c.refused) {
        AnswerBoxesAndComplete(pane, {"Could not open SUB\\B.TXT!!"});
    } else {
        AnswerBoxesAndComplete(pane, {});
    }
    EXPECT_EQ(pane.WaitForExit(), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
    ExpectTerminalGivenBack(pane);
    EXPECT_EQ(ReadHostFile(outside + "/target"), OutsideText);
    EXPECT_EQ(FilesBelow(outside), (std::vector<std::string>{"target"}));
    struct stat st;
    ASSERT_EQ(lstat((dest + "/A.TXT").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_nlink, 1u);
    EXPECT_EQ(ReadHostFile(dest + "/A.TXT"), "member a");
    EXPECT_EQ(ReadHostFile(dest + "/FIRST.TXT"), FirstText);
    if (!c.refused) {
        EXPECT_EQ(ReadHostFile(dest + "/SUB/B.TXT"), "member b");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, DestinationShapes,
    ::testing::Values(
        ShapeCase{"ASymlinkToAFileOutside",
                  [](const std::string& dest, const std::string& outside) {
                      return symlink((outside + "/target").c_str(), (dest + "/A.TXT").c_str()) == 0;
                  },
                  false},
        ShapeCase{"ADanglingSymlink",
                  [](const std::string& dest, const std::string& outside) {
                      return symlink((outside + "/new").c_str(), (dest + "/A.TXT").c_str()) == 0;
                  },
                  false},
        ShapeCase{"ASymlinkedDirectory",
                  [](const std::string& dest, const std::string& outside) {
                      return symlink(outside.c_str(), (dest + "/SUB").c_str()) == 0;
                  },
                  true},
        ShapeCase{"AHardLinkToAFileOutside",
                  [](const std::string& dest, const std::string& outside) {
                      return link((outside + "/target").c_str(), (dest + "/A.TXT").c_str()) == 0;
                  },
                  false},
        // Opening a FIFO for writing used to wait for a reader forever, deaf to every signal.
        ShapeCase{"AFifo",
                  [](const std::string& dest, const std::string&) {
                      return mkfifo((dest + "/A.TXT").c_str(), 0644) == 0;
                  },
                  false},
        ShapeCase{"ASocket",
                  [](const std::string& dest, const std::string&) {
                      sockaddr_un address{};
                      address.sun_family = AF_UNIX;
                      std::string path = dest + "/A.TXT";
                      if (path.size() >= sizeof address.sun_path) return false;
                      path.copy(address.sun_path, path.size());
                      int fd = socket(AF_UNIX, SOCK_STREAM, 0);
                      bool made = fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address),
                                                  sizeof address) == 0;
                      if (fd >= 0) close(fd);
                      return made;
                  },
                  false},
        // The device is the null device's twin: whatever reached it would be lost unseen.
        ShapeCase{"ACharacterDevice",
                  [](const std::string& dest, const std::string&) {
                      return mknod((dest + "/A.TXT").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
                  },
                  false}),
    [](const ::testing::TestParamInfo<ShapeCase>& info) { return info.param.name; });

// ---- The installer's own file ----------------------------------------------------------------

// Runs an installation of two members in which `change` is done to the installer's own file
// (its path given) while it waits at "Proceed with installation?"; the installation must still
// complete whole.
template <typename Change>
void ExpectInstallationDespite(Change change) {
    TempDir work;
    TempDir drive;
    std::string setup = Installer(work, BuildArchive({First(), StoredMember("SECOND.TXT", "2")}));
    TmuxPane pane(Quoted(setup), InstallerOptions(drive.path));
    ASSERT_TRUE(WalkToProceed(pane, "RA", true));
    change(setup);
    pane.SendKeys({"Enter"});
    AnswerBoxesAndComplete(pane, {});
    EXPECT_EQ(pane.WaitForExit(), 0);
    ExpectTerminalGivenBack(pane);
    EXPECT_EQ(ReadHostFile(drive / "RA/FIRST.TXT"), FirstText);
    EXPECT_EQ(ReadHostFile(drive / "RA/SECOND.TXT"), "2");
}

// The installer reads its archive through the running image, so its file removed meanwhile
// changes nothing.
TEST(OwnFile, RemovedWhileItRuns) {
    ExpectInstallationDespite(
        [](const std::string& setup) { ASSERT_EQ(unlink(setup.c_str()), 0); });
}

// The file of a running program cannot be opened for writing, so it cannot be cut either.
TEST(OwnFile, TruncatedWhileItRuns) {
    ExpectInstallationDespite([](const std::string& setup) {
        std::uintmax_t size = std::filesystem::file_size(setup);
        EXPECT_NE(truncate(setup.c_str(), static_cast<off_t>(size / 2)), 0);
        EXPECT_EQ(errno, ETXTBSY);
        EXPECT_EQ(std::filesystem::file_size(setup), size);
    });
}

// Starts the installation and stops the installer (SIGSTOP) the moment it writes its first
// "Installing:" line of the many-member archive, so that what the test does next happens in the
// middle of the extraction however fast the machine is; the caller continues it (SIGCONT).
// False, with a failure added, when it does not get there.
bool StopDuringExtraction(TmuxPane& pane) {
    pane.StartRecording();
    pane.SendKeys({"Enter"});
    if (!pane.WaitForRecorded("Installing: D")) {
        ADD_FAILURE() << "no \"Installing:\"\n" << pane.Dump();
        return false;
    }
    int pid = pane.CommandPid();
    if (pid <= 0 || !pane.Signal(SIGSTOP)) {
        ADD_FAILURE() << "the installer is not running";
        return false;
    }
    // Stopped for certain before anything else is sent: a signal sent earlier could be taken
    // first.
    std::string stat = "/proc/" + std::to_string(pid) + "/stat";
    bool stopped = pane.WaitUntil([&] {
        std::string fields = ReadHostFile(stat);
        std::size_t close = fields.rfind(')');
        return close != std::string::npos && fields.compare(close + 1, 3, " T ") == 0;
    });
    if (!stopped) ADD_FAILURE() << "the installer did not stop";
    return stopped;
}

// ---- Signals -------------------------------------------------------------------------------

struct SignalCase {
    const char* name;       // the test's name
    int signal;             // sent to the installer
    int status;             // how it must end, as the shell reports it
    bool duringExtraction;  // sent while members are being installed (else at a prompt)
};

void PrintTo(const SignalCase& c, std::ostream* out) {
    *out << c.name;
}

class Signals : public ::testing::TestWithParam<SignalCase> {};

// A terminating signal ends the run at once with no box, with the signal's own status; SIGINT
// stands for Ctrl-Break and ends it with 255. The terminal is given back either way, and every
// member installed is whole. During extraction the signal is sent while the installer is
// stopped in the middle of it, and taken once it continues.
TEST_P(Signals, EndTheRunWithNoBoxAndTheTerminalGivenBack) {
    const SignalCase& c = GetParam();
    TempDir work;
    TempDir drive;
    std::string setup = Installer(work, ManyMembers());
    TmuxPane pane(Quoted(setup), InstallerOptions(drive.path));
    ASSERT_TRUE(WalkToProceed(pane, "RA", true));
    if (c.duringExtraction) {
        ASSERT_TRUE(StopDuringExtraction(pane));
    }
    pane.StartRecording();
    ASSERT_TRUE(pane.Signal(c.signal));
    if (c.duringExtraction) {
        ASSERT_TRUE(pane.Signal(SIGCONT));
    }
    EXPECT_EQ(pane.WaitForExit(), c.status);
    pane.StopRecording();
    ExpectTerminalGivenBack(pane);
    std::string shown = pane.Recorded();
    // (Continued after the signal, the installer shows its whole screen again, title and all.)
    EXPECT_EQ(shown.find(CompleteText), std::string::npos) << "a box after the signal";
    EXPECT_EQ(shown.find(RunTimeErrorText), std::string::npos) << "a box after the signal";
    int installed = CheckManyMembers(drive / "RA");
    if (c.duringExtraction) {
        EXPECT_LT(installed, ManyCount) << "the signal came after the extraction";
    } else {
        EXPECT_EQ(installed, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, Signals,
    ::testing::Values(SignalCase{"TermAtAPrompt", SIGTERM, 128 + SIGTERM, false},
                      SignalCase{"HangUpAtAPrompt", SIGHUP, 128 + SIGHUP, false},
                      SignalCase{"InterruptAtAPrompt", SIGINT, 255, false},
                      SignalCase{"TermDuringExtraction", SIGTERM, 128 + SIGTERM, true},
                      SignalCase{"HangUpDuringExtraction", SIGHUP, 128 + SIGHUP, true},
                      SignalCase{"InterruptDuringExtraction", SIGINT, 255, true}),
    [](const ::testing::TestParamInfo<SignalCase>& info) { return info.param.name; });

// ---- The terminal's size -------------------------------------------------------------------

// Made too small in the middle of the extraction (while the installer is stopped there), then
// larger than 80 x 25: the extraction goes on behind the size notice and completes, a key
// typed at the notice is dropped rather than answering the box nobody can see, and the larger
// terminal shows the grid centred.
TEST(TerminalSize, ResizedDuringExtraction) {
    TempDir work;
    TempDir drive;
    std::string setup = Installer(work, ManyMembers());
    TmuxPane pane(Quoted(setup), InstallerOptions(drive.path));
    ASSERT_TRUE(WalkToProceed(pane, "RA", true));
    ASSERT_TRUE(StopDuringExtraction(pane));
    pane.Resize(60, 20);
    ASSERT_TRUE(pane.Signal(SIGCONT));
    ASSERT_TRUE(pane.WaitForText("at least 80 x 24")) << pane.Dump();
    pane.SendKeys({"Enter"});  // dropped: the box it would answer cannot be seen
    pane.Resize(100, 30);
    ASSERT_TRUE(pane.WaitForText(CompleteText)) << pane.Dump();
    EXPECT_EQ(pane.Row(3).rfind(std::string(11, ' ') + "┌", 0), 0u) << pane.Dump();
    EXPECT_FALSE(pane.WaitForExit(500).has_value()) << "the key typed at the notice answered";
    pane.SendKeys({"Enter"});
    EXPECT_EQ(pane.WaitForExit(), 0);
    ExpectTerminalGivenBack(pane);
    EXPECT_EQ(CheckManyMembers(drive / "RA"), ManyCount);
}

// Started on a terminal smaller than 80 x 25, the installer asks for a larger one and goes on
// when it gets it.
TEST(TerminalSize, SmallerThan80By25) {
    TempDir work;
    TempDir drive;
    std::string setup = Installer(work, BuildArchive({First()}));
    TmuxOptions options = InstallerOptions(drive.path);
    options.columns = 60;
    options.rows = 20;
    TmuxPane pane(Quoted(setup), options);
    ASSERT_TRUE(pane.WaitForText("at least 80 x 24")) << pane.Dump();
    EXPECT_FALSE(pane.Shows(DriveQuestion));
    pane.Resize(80, 25);
    ASSERT_TRUE(StartInstallation(pane, "RA", true));
    AnswerBoxesAndComplete(pane, {});
    EXPECT_EQ(pane.WaitForExit(), 0);
    ExpectTerminalGivenBack(pane);
    EXPECT_EQ(ReadHostFile(drive / "RA/FIRST.TXT"), FirstText);
}

}  // namespace
