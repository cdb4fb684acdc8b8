// The full-screen installation against a destination that holds a good earlier installation
// (version 1 of A.TXT, BIG.DAT and C.TXT, in that order in the archive), one row per fault met
// while version 2 goes in: data that fails its CRC over an existing BIG.DAT and where none
// stood, a damaged payload byte of an unsealed installer, Ctrl-Break and SIGKILL in the middle
// of BIG.DAT, a read-only BIG.DAT and a directory of its name. Each row names the boxes shown,
// how the run ends and every entry the drive holds afterwards with the contents of each file:
// what the good installation left or what the new one should, and no temporary file. The
// interrupted rows stop the installer (SIGSTOP) once it holds BIG.DAT's unnamed file open, so
// that the fault lands in the middle of that member however fast the machine is.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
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
// The new BIG.DAT of the rows that run to their end.
const std::string BigNew = Pattern(200'000);
// The size of the new BIG.DAT of the rows interrupted in its middle: large enough that its
// writing is met by the test however fast the machine is.
constexpr std::size_t HugeSize = 96u << 20;

// Version 2 with the BIG.DAT given.
std::string Version2(const TestMember& big) {
    return BuildArchive(
        {StoredMember("A.TXT", "a, version 2"), big, StoredMember("C.TXT", "c, version 2")});
}

// Version 2 as it should be.
std::string SoundArchive() {
    return Version2(StoredMember("BIG.DAT", BigNew));
}

// Version 2 whose BIG.DAT has a CRC its data does not give.
std::string BadCrcArchive() {
    TestMember big = StoredMember("BIG.DAT", BigNew);
    big.crc = 0x12345678;
    return Version2(big);
}

// Version 2 with one byte of BIG.DAT's stored data changed.
std::string DamagedByteArchive() {
    std::string archive = SoundArchive();
    archive[archive.find(BigNew.substr(0, 64)) + BigNew.size() / 2] ^= 0x55;
    return archive;
}

// Version 2 with a BIG.DAT that takes a while to write.
std::string HugeArchive() {
    return Version2(StoredMember("BIG.DAT", std::string(HugeSize, 'n')));
}

// How the run is met once "Proceed with installation?" is answered.
enum class Meet {
    Nothing,    // it runs to its end
    CtrlBreak,  // Ctrl-Break typed in the middle of BIG.DAT
    Kill,       // SIGKILL in the middle of BIG.DAT
};

// Leaves the good installation as it is.
void KeepAsItIs(const std::string&) {}

struct ScreenRow {
    const char* name = "";
    std::string (*archive)() = nullptr;  // version 2 as the row has it
    // Built by sfxpack (sealed), else put behind the stub as it is.
    bool sealed = true;
    void (*prepare)(const std::string& dest) = KeepAsItIs;  // done to the good installation
    bool unprivileged = false;            // run as a user who may only write the directory
    Meet meet = Meet::Nothing;            // what meets the run
    std::vector<std::string> boxes = {};  // shown one after another, each answered with Enter
    bool completes = true;                // "Installation complete." ends the run
    int status = 0;                       // as the shell reports it
    std::map<std::string, std::string> files = {};  // every file below RA afterwards, its bytes
    std::vector<std::string> directories = {};      // every directory below RA afterwards
};

void PrintTo(const ScreenRow& row, std::ostream* out) {
    *out << row.name;
}

// Files of the two versions as the rows expect them.
const std::map<std::string, std::string> AllNew = {
    {"A.TXT", "a, version 2"}, {"BIG.DAT", BigNew}, {"C.TXT", "c, version 2"}};
const std::map<std::string, std::string> BigKept = {
    {"A.TXT", "a, version 2"}, {"BIG.DAT", BigOld}, {"C.TXT", "c, version 2"}};
const std::map<std::string, std::string> StoppedInBig = {
    {"A.TXT", "a, version 2"}, {"BIG.DAT", BigOld}, {"C.TXT", "c, version 1"}};

// Removes the good installation's BIG.DAT.
void RemoveBig(const std::string& dest) {
    std::filesystem::remove(dest + "/BIG.DAT");
}

// Makes the good installation's BIG.DAT read-only.
void BigReadOnly(const std::string& dest) {
    chmod((dest + "/BIG.DAT").c_str(), 0444);
}

// Puts a directory holding a file where the good installation's BIG.DAT stood.
void DirectoryForBig(const std::string& dest) {
    std::filesystem::remove(dest + "/BIG.DAT");
    std::filesystem::create_directory(dest + "/BIG.DAT");
    WriteHostFile(dest + "/BIG.DAT/INSIDE", "inside");
}

std::vector<ScreenRow> ScreenRows() {
    return {
        {.name = "CrcMismatchOverAnExistingFile",
         .archive = BadCrcArchive,
         .boxes = {CrcWarning},
         .files = BigKept},
        // Where no BIG.DAT stood, what arrived takes the name, so that it can be seen.
        {.name = "CrcMismatchWhereNoFileStood",
         .archive = BadCrcArchive,
         .prepare = RemoveBig,
         .boxes = {CrcWarning},
         .files = AllNew},
        // Nothing checks an unsealed installer first: the damage reaches the member's CRC.
        {.name = "DamagedPayloadByteOfAnUnsealedInstaller",
         .archive = DamagedByteArchive,
         .sealed = false,
         .boxes = {CrcWarning},
         .files = BigKept},
        // Ctrl-Break ends the run at once with 255 and no box.
        {.name = "CtrlBreakMidMember",
         .archive = HugeArchive,
         .meet = Meet::CtrlBreak,
         .completes = false,
         .status = 255,
         .files = StoppedInBig},
        // Nothing the program does can run; its unnamed file goes with it.
        {.name = "SigkillMidMember",
         .archive = HugeArchive,
         .meet = Meet::Kill,
         .completes = false,
         .status = 128 + SIGKILL,
         .files = StoppedInBig},
        // The directory's write permission is what protects a file, as with unzip and tar.
        {.name = "AReadOnlyFile",
         .archive = SoundArchive,
         .prepare = BigReadOnly,
         .unprivileged = true,
         .files = AllNew},
        {.name = "ADirectoryWhereAFileShouldGo",
         .archive = SoundArchive,
         .prepare = DirectoryForBig,
         .boxes = {"Could not open BIG.DAT!!"},
         .files = {{"A.TXT", "a, version 2"},
                   {"BIG.DAT/INSIDE", "inside"},
                   {"C.TXT", "c, version 2"}},
         .directories = {"BIG.DAT"}},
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
