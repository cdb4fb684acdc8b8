// The full-screen installation against a destination that holds a good earlier installation
// (version 1 of A.TXT, BIG.DAT and C.TXT, in that order in the archive), one row per fault met
// while version 2 goes in: data that fails its CRC over an existing BIG.DAT and where none
// stood, a damaged payload byte of an unsealed installer, Ctrl-Break and SIGKILL in the middle
// of BIG.DAT, a read-only BIG.DAT and a directory of its name. Each row names the boxes shown,
// how the run ends and every entry the drive holds afterwards with the contents of each file:
// what the good installation left or what the new one should, and no temporary file.
//
// Beside the table: the action line the seal's check shows once it has taken longer than half
// a second, and the hidden-name fallback on a file system without unnamed files.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/faults/session.h"
#include "tests/support/archivebuild.h"
#include "tests/support/hostfile.h"

namespace {

const std::vector<std::string> Environment = {"PATH=/usr/bin:/bin", "TZ=UTC"};
constexpr const char* CrcWarning = "fails CRC check!";

const std::string BigOld = "big, version 1\r\n";
// The new BIG.DAT of the rows that run to their end, and of those interrupted in its middle:
// large enough that its writing is met by the test however fast the machine is.
const std::string BigNew = Pattern(200'000);
constexpr std::size_t HugeSize = 96u << 20;

std::string Version2(const TestMember& big) {
    return BuildArchive(
        {StoredMember("A.TXT", "a, version 2"), big, StoredMember("C.TXT", "c, version 2")});
}

// How the run is met once "Proceed with installation?" is answered.
enum class Meet {
    Nothing,    // it runs to its end
    CtrlBreak,  // Ctrl-Break typed in the middle of BIG.DAT
    Kill,       // SIGKILL in the middle of BIG.DAT
};

struct ScreenRow {
    const char* name;
    std::string (*archive)();  // version 2 as the row has it
    bool sealed;               // built by sfxpack (sealed), else put behind the stub as it is
    void (*prepare)(const std::string& dest);  // what the row does to the good installation
    bool unprivileged;                         // run as a user who may only write the directory
    Meet meet;
    std::vector<std::string> boxes;            // shown one after another, each answered with Enter
    bool completes;                            // "Installation complete." ends the run
    int status;                                // as the shell reports it
    std::map<std::string, std::string> files;  // every file below RA afterwards, with its bytes
    std::vector<std::string> directories;      // every directory below RA afterwards
};

void PrintTo(const ScreenRow& row, std::ostream* out) {
    *out << row.name;
}

void KeepAsItIs(const std::string&) {}

// Files of the two versions as the rows expect them.
const std::map<std::string, std::string> AllNew = {
    {"A.TXT", "a, version 2"}, {"BIG.DAT", BigNew}, {"C.TXT", "c, version 2"}};
const std::map<std::string, std::string> BigKept = {
    {"A.TXT", "a, version 2"}, {"BIG.DAT", BigOld}, {"C.TXT", "c, version 2"}};
const std::map<std::string, std::string> StoppedInBig = {
    {"A.TXT", "a, version 2"}, {"BIG.DAT", BigOld}, {"C.TXT", "c, version 1"}};

std::vector<ScreenRow> ScreenRows() {
    return {
        {"CrcMismatchOverAnExistingFile",
         [] {
             TestMember big = StoredMember("BIG.DAT", BigNew);
             big.crc = 0x12345678;
             return Version2(big);
         },
         true,
         KeepAsItIs,
         false,
         Meet::Nothing,
         {CrcWarning},
         true,
         0,
         BigKept,
         {}},
        // Where no BIG.DAT stood, what arrived takes the name, so that it can be seen.
        {"CrcMismatchWhereNoFileStood",
         [] {
             TestMember big = StoredMember("BIG.DAT", BigNew);
             big.crc = 0x12345678;
             return Version2(big);
         },
         true,
         [](const std::string& dest) { std::filesystem::remove(dest + "/BIG.DAT"); },
         false,
         Meet::Nothing,
         {CrcWarning},
         true,
         0,
         AllNew,
         {}},
        // Nothing checks an unsealed installer first: the damage reaches the member's CRC.
        {"DamagedPayloadByteOfAnUnsealedInstaller",
         [] {
             std::string archive = Version2(StoredMember("BIG.DAT", BigNew));
             archive[archive.find(BigNew.substr(0, 64)) + BigNew.size() / 2] ^= 0x55;
             return archive;
         },
         false,
         KeepAsItIs,
         false,
         Meet::Nothing,
         {CrcWarning},
         true,
         0,
         BigKept,
         {}},
        // Ctrl-Break ends the run at once with 255 and no box.
        {"CtrlBreakMidMember",
         [] { return Version2(StoredMember("BIG.DAT", std::string(HugeSize, 'n'))); },
         true,
         KeepAsItIs,
         false,
         Meet::CtrlBreak,
         {},
         false,
         255,
         StoppedInBig,
         {}},
        // Nothing the program does can run; its unnamed file goes with it.
        {"SigkillMidMember",
         [] { return Version2(StoredMember("BIG.DAT", std::string(HugeSize, 'n'))); },
         true,
         KeepAsItIs,
         false,
         Meet::Kill,
         {},
         false,
         128 + SIGKILL,
         StoppedInBig,
         {}},
        // The directory's write permission is what protects a file, as with unzip and tar.
        {"AReadOnlyFile",
         [] { return Version2(StoredMember("BIG.DAT", BigNew)); },
         true,
         [](const std::string& dest) { chmod((dest + "/BIG.DAT").c_str(), 0444); },
         true,
         Meet::Nothing,
         {},
         true,
         0,
         AllNew,
         {}},
        {"ADirectoryWhereAFileShouldGo",
         [] { return Version2(StoredMember("BIG.DAT", BigNew)); },
         true,
         [](const std::string& dest) {
             std::filesystem::remove(dest + "/BIG.DAT");
             std::filesystem::create_directory(dest + "/BIG.DAT");
             WriteHostFile(dest + "/BIG.DAT/INSIDE", "inside");
         },
         false,
         Meet::Nothing,
         {"Could not open BIG.DAT!!"},
         true,
         0,
         {{"A.TXT", "a, version 2"}, {"BIG.DAT/INSIDE", "inside"}, {"C.TXT", "c, version 2"}},
         {"BIG.DAT"}},
    };
}

// Whether the process holds an unnamed file open in `dir` (a file made with O_TMPFILE, or one
// whose name is gone, shows as "DIR/#INODE (deleted)").
bool HoldsUnnamedFileIn(int pid, const std::string& dir) {
    const std::string deleted = " (deleted)";
    for (const OpenFile& file : OpenFiles(pid)) {
        const std::string& path = file.path;
        if (path.rfind(dir + "/", 0) == 0 && path.size() > deleted.size() &&
            path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0) {
            return true;
        }
    }
    return false;
}

// Waits, looking as often as it can, until A.TXT of version 2 has its name and BIG.DAT is being
// written (an unnamed file is open in `dest`), and stops the installer there. False, with a
// failure added, when it does not get there or BIG.DAT was complete before the stop.
bool StopInBig(TmuxPane& pane, int pid, const std::string& dest) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    bool writing = false;
    while (!writing && std::chrono::steady_clock::now() < until && ProcessState(pid) != 0) {
        writing = ReadHostFile(dest + "/A.TXT") == "a, version 2" && HoldsUnnamedFileIn(pid, dest);
        if (!writing) std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    if (!writing || !StopProcess(pane, pid)) {
        ADD_FAILURE() << "BIG.DAT was not met being written\n" << pane.Dump();
        return false;
    }
    if (!HoldsUnnamedFileIn(pid, dest) || ReadHostFile(dest + "/BIG.DAT") != BigOld) {
        ADD_FAILURE() << "BIG.DAT was complete before the installer stopped";
        return false;
    }
    return true;
}

class ScreenFaults : public ::testing::TestWithParam<ScreenRow> {};

TEST_P(ScreenFaults, LeaveEveryFileOldOrNewAndNoTrace) {
    const ScreenRow& row = GetParam();
    TempDir work;
    TempDir drive;
    const std::string dest = drive / "RA";
    OpenToAll(work.path);
    OpenToAll(drive.path);

    std::string good = work / "setup-1";
    MakeInstaller(
        good, BuildArchive({StoredMember("A.TXT", "a, version 1"), StoredMember("BIG.DAT", BigOld),
                            StoredMember("C.TXT", "c, version 1")}));
    CapturedRun installed = RunWithoutTerminal({good, "--target", dest, "--quiet"}, Environment);
    ASSERT_EQ(installed.status, 0) << installed.err;
    row.prepare(dest);

    std::string setup = work / "setup-2";
    std::string archive = row.archive();
    if (row.sealed) {
        ASSERT_TRUE(MakeInstaller(setup, archive)) << "sfxpack did not build it";
    } else {
        WriteHostFile(setup, ReadHostFile(TAVO_STUB_PATH) + archive);
    }
    chmod(setup.c_str(), 0755);
    std::string command = Quoted(setup);
    if (row.unprivileged) {
        command = AsUnprivileged(command);
        if (geteuid() == 0) {
            for (const auto& entry : std::filesystem::recursive_directory_iterator(drive.path)) {
                ASSERT_EQ(lchown(entry.path().c_str(), NobodyId, NobodyId), 0);
            }
        }
    }

    TmuxPane pane(command, InstallerOptions(drive.path));
    ASSERT_TRUE(pane.Started());
    ASSERT_TRUE(WalkToProceed(pane, "RA", false));
    const int pid = pane.CommandPid();
    ASSERT_GT(pid, 0);
    pane.SendKeys({"Enter"});
    if (row.meet != Meet::Nothing) {
        ASSERT_TRUE(StopInBig(pane, pid, dest));
        pane.StartRecording();
        if (row.meet == Meet::CtrlBreak) {
            pane.SendKeys({"C-c"});  // waits in the terminal until the installer goes on
            ASSERT_EQ(kill(pid, SIGCONT), 0);
        } else {
            ASSERT_EQ(kill(pid, SIGKILL), 0);
        }
    }
    for (const std::string& box : row.boxes) {
        ASSERT_TRUE(pane.WaitForText(box)) << "no \"" << box << "\"\n" << pane.Dump();
        pane.SendKeys({"Enter"});
    }
    if (row.completes) {
        ASSERT_TRUE(pane.WaitForText(CompleteText)) << pane.Dump();
        pane.SendKeys({"Enter"});
    }
    EXPECT_EQ(pane.WaitForExit(), row.status) << pane.Dump();
    if (row.meet != Meet::Kill) ExpectTerminalGivenBack(pane);
    if (row.meet == Meet::CtrlBreak) {
        pane.StopRecording();
        const std::string shown = pane.Recorded();
        EXPECT_EQ(shown.find(CompleteText), std::string::npos) << "a box after Ctrl-Break";
        EXPECT_EQ(shown.find(RunTimeErrorText), std::string::npos) << "a box after Ctrl-Break";
    }

    std::vector<std::string> entries = {"RA"};
    for (const std::string& directory : row.directories) entries.push_back("RA/" + directory);
    for (const auto& [name, contents] : row.files) {
        entries.push_back("RA/" + name);
        EXPECT_TRUE(ReadHostFile(dest + "/" + name) == contents) << name << " is not as expected";
    }
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(EntriesBelow(drive.path), entries) << "what the drive holds";
}

INSTANTIATE_TEST_SUITE_P(OverAGoodInstallation, ScreenFaults, ::testing::ValuesIn(ScreenRows()),
                         [](const ::testing::TestParamInfo<ScreenRow>& info) {
                             return info.param.name;
                         });

}  // namespace
