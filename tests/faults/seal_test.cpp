// The sealed payload against a destination that holds a good earlier installation: a damaged
// byte in the archive, an installer cut short and bytes appended to one are each refused before
// anything is written, in the full-screen installation (its box, then exit code 0) and with
// --target and --check (one line, exit code 3), and the earlier installation stays exactly as
// it was. The same damage in an installer built without a seal goes where it always went. A
// check that takes longer than half a second says so on the action line.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/faults/session.h"

namespace {

const std::vector<std::string> Environment = {"PATH=/usr/bin:/bin", "TZ=UTC"};
constexpr const char* DamagedText = "The installation file is damaged or incomplete!";
constexpr const char* NothingText = "Nothing was installed.";

// Runs an installer with the arguments and no terminal.
CapturedRun Invoke(const std::string& program, const std::vector<std::string>& arguments) {
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return RunWithoutTerminal(argv, Environment);
}

// What a directory holds: each regular file's contents and modification time, by path.
struct Snapshot {
    std::map<std::string, std::string> contents;
    std::map<std::string, std::int64_t> mtimes;
    bool operator==(const Snapshot&) const = default;
};

Snapshot SnapshotOf(const std::string& dir) {
    Snapshot shot;
    for (const std::string& name : FilesBelow(dir)) {
        shot.contents[name] = ReadHostFile(dir + "/" + name);
        struct stat st {};
        stat((dir + "/" + name).c_str(), &st);
        shot.mtimes[name] =
            static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    }
    return shot;
}

// One kind of damage done to a sealed installer's bytes (`archiveAt`: where its archive starts).
struct Damage {
    const char* name;
    void (*apply)(std::string& bytes, std::size_t archiveAt);
    const char* verdict;  // the seal's words for it
};

const Damage Damages[] = {
    {"a damaged payload byte",
     [](std::string& b, std::size_t at) { b[at + (b.size() - at) / 2] ^= 0x20; },
     "the archive's bytes differ from those sealed"},
    {"a truncated installer", [](std::string& b, std::size_t) { b.resize(b.size() - 40); },
     "bytes are missing from the end"},
    {"appended bytes", [](std::string& b, std::size_t) { b += "x\n"; },
     "bytes were added at the end"},
};

// A product of two files whose second member is large enough that damage lands in its data.
struct SealedProduct {
    TempDir work;
    std::string sealed = work / "sealed-setup";
    std::string unsealed = work / "unsealed-setup";
    std::size_t archiveAt = std::filesystem::file_size(TAVO_STUB_PATH);
    SealedProduct() {
        WriteHostFile(work / "FIRST.TXT", "the first file\r\n");
        WriteHostFile(work / "BIG.DAT", Pattern(200'000));
        for (const std::string& setup : {sealed, unsealed}) {
            std::vector<std::string> argv = {SFXPACK_PATH, "build",        "-o",       setup,
                                             "--stub",     TAVO_STUB_PATH, "--method", "store"};
            if (setup == unsealed) argv.push_back("--no-seal");
            argv.push_back(work / "FIRST.TXT");
            argv.push_back(work / "BIG.DAT");
            CapturedRun built = RunWithoutTerminal(argv, Environment);
            EXPECT_EQ(built.status, 0) << built.err;
        }
    }
    // A copy of `from` with the damage done, runnable.
    std::string Damaged(const std::string& from, const Damage& damage) {
        std::string bytes = ReadHostFile(from);
        damage.apply(bytes, archiveAt);
        std::string path = from + "-damaged";
        WriteHostFile(path, bytes);
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        return path;
    }
};

// The good installer installed into `dir`, and what it left there.
Snapshot GoodInstallation(const std::string& setup, const std::string& dir) {
    CapturedRun good = Invoke(setup, {"--target", dir, "--quiet"});
    EXPECT_EQ(good.status, 0) << good.err;
    Snapshot shot = SnapshotOf(dir);
    EXPECT_EQ(shot.contents.size(), 2u);
    return shot;
}

}  // namespace

TEST(Seal, TheCommandLineRefusesDamageBeforeItWritesAnything) {
    SealedProduct product;
    for (const Damage& damage : Damages) {
        SCOPED_TRACE(damage.name);
        TempDir dest;
        const std::string dir = dest / "app";
        const Snapshot before = GoodInstallation(product.sealed, dir);
        const std::string damaged = product.Damaged(product.sealed, damage);

        for (const char* mode : {"--check", "--target"}) {
            SCOPED_TRACE(mode);
            std::vector<std::string> arguments = {mode};
            if (std::string(mode) == "--target") arguments.push_back(dir);
            CapturedRun r = Invoke(damaged, arguments);
            EXPECT_EQ(r.status, 3);
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err, std::string("sealed-setup-damaged: the installation file is damaged "
                                         "or incomplete (sealed; the seal is broken: ") +
                                 damage.verdict + "); nothing was installed\n");
            EXPECT_TRUE(SnapshotOf(dir) == before) << "the earlier installation was touched";
            EXPECT_EQ(FilesBelow(dest.path).size(), 2u) << "something was left beside it";
        }
        // --target into a directory that does not exist yet refuses before making it.
        EXPECT_EQ(Invoke(damaged, {"--target", dest / "new/dir"}).status, 3);
        EXPECT_FALSE(std::filesystem::exists(dest / "new"));
    }
}

// Without a seal nothing is checked first: the damaged byte reaches the member's CRC check as
// it always did (exit 1), and appended bytes go unnoticed.
TEST(Seal, AnUnsealedInstallerMeetsDamageAsBefore) {
    SealedProduct product;
    TempDir dest;
    const std::string byteDamaged = product.Damaged(product.unsealed, Damages[0]);
    CapturedRun check = Invoke(byteDamaged, {"--check"});
    EXPECT_EQ(check.status, 1) << check.err;
    EXPECT_EQ(check.out, "");
    EXPECT_NE(check.err.find("BIG.DAT: damaged: CRC "), std::string::npos) << check.err;
    CapturedRun target = Invoke(byteDamaged, {"--target", dest / "app", "--quiet"});
    EXPECT_EQ(target.status, 1) << target.err;
    const std::string appended = product.Damaged(product.unsealed, Damages[2]);
    CapturedRun quiet = Invoke(appended, {"--check"});
    EXPECT_EQ(quiet.status, 0) << quiet.err;
    EXPECT_EQ(quiet.out, "");
}

// The full-screen installation shows its box before the first question, ends with 0 once a key
// is pressed, gives the terminal back, and leaves the earlier installation as it was.
TEST(Seal, TheFullScreenInstallerRefusesDamageWithItsBox) {
    SealedProduct product;
    for (const Damage& damage : Damages) {
        SCOPED_TRACE(damage.name);
        TempDir drive;
        const Snapshot before = GoodInstallation(product.sealed, drive / "RA");
        const std::string damaged = product.Damaged(product.sealed, damage);
        TmuxPane pane(Quoted(damaged), InstallerOptions(drive.path));
        ASSERT_TRUE(pane.Started());
        ASSERT_TRUE(pane.WaitForText(DamagedText)) << pane.Dump();
        EXPECT_TRUE(pane.Shows(NothingText)) << pane.Dump();
        EXPECT_FALSE(pane.Shows(DriveQuestion)) << "a question came first\n" << pane.Dump();
        pane.SendKeys({"Enter"});
        EXPECT_EQ(pane.WaitForExit(), 0);
        ExpectTerminalGivenBack(pane);
        EXPECT_TRUE(SnapshotOf(drive / "RA") == before) << "the earlier installation was touched";
        EXPECT_EQ(FilesBelow(drive.path).size(), 2u) << "something was left beside it";
    }
}

// A sound sealed installer goes on to the dialogue as any other, and --check says its seal
// holds.
TEST(Seal, ASoundSealedInstallerGoesOnToTheDialogue) {
    SealedProduct product;
    CapturedRun check = Invoke(product.sealed, {"--check"});
    EXPECT_EQ(check.status, 0) << check.err;
    EXPECT_EQ(check.out, "sealed-setup: sealed; the seal holds\n");
    TempDir drive;
    TmuxPane pane(Quoted(product.sealed), InstallerOptions(drive.path));
    ASSERT_TRUE(pane.Started());
    ASSERT_TRUE(StartInstallation(pane, "RA", true));
    ASSERT_TRUE(pane.WaitForText(CompleteText)) << pane.Dump();
    pane.SendKeys({"Enter"});
    EXPECT_EQ(pane.WaitForExit(), 0);
    EXPECT_EQ(FilesBelow(drive / "RA").size(), 2u);
}

// A check that takes longer than half a second says so on the action line. The installer is
// stopped in the middle of its check (its own file open and read part of the way into the
// archive) for longer than that; once it goes on, the line shows, gives way to the first
// question with the screen as it was, and the installation goes on as any other.
TEST(Seal, ASlowCheckSaysSoOnTheActionLine) {
    constexpr const char* CheckingText = "Checking the installation file...";
    TempDir work;
    const std::size_t largeSize = 256u << 20;
    WriteHostFile(work / "LARGE.DAT", std::string(largeSize, 's'));
    const std::string setup = work / "setup";
    CapturedRun built = Invoke(SFXPACK_PATH, {"build", "-o", setup, "--stub", TAVO_STUB_PATH,
                                              "--method", "store", work / "LARGE.DAT"});
    ASSERT_EQ(built.status, 0) << built.err;
    std::filesystem::remove(work / "LARGE.DAT");
    const std::string running = std::filesystem::canonical(setup).string();
    const auto archiveAt = static_cast<long long>(std::filesystem::file_size(TAVO_STUB_PATH));
    const auto end = static_cast<long long>(std::filesystem::file_size(setup));

    TempDir drive;
    // The installer starts stopped, so that the check cannot be over before the test knows
    // which process to watch: the shell stops itself and becomes the installer once continued.
    TmuxPane pane("sh -c 'kill -STOP $$; exec \"$0\"' " + Quoted(setup),
                  InstallerOptions(drive.path));
    ASSERT_TRUE(pane.Started());
    int pid = -1;
    ASSERT_TRUE(
        pane.WaitUntil([&] { return (pid = pane.CommandPid()) > 0 && ProcessState(pid) == 'T'; }));
    ASSERT_EQ(kill(pid, SIGCONT), 0);
    // Where the installer reads its own file within the archive, or -1.
    const auto checkedUpTo = [&] {
        for (const OpenFile& file : OpenFiles(pid)) {
            if (file.path == running && file.position > archiveAt && file.position < end) {
                return file.position;
            }
        }
        return -1LL;
    };
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (checkedUpTo() < 0 && std::chrono::steady_clock::now() < until &&
           ProcessState(pid) != 0) {
    }
    ASSERT_TRUE(StopProcess(pane, pid)) << pane.Dump();
    ASSERT_GE(checkedUpTo(), 0) << "the check was not met in its middle";
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    pane.StartRecording();
    ASSERT_EQ(kill(pid, SIGCONT), 0);
    EXPECT_TRUE(pane.WaitForRecorded(CheckingText)) << pane.Dump();
    ASSERT_TRUE(pane.WaitForText(DriveQuestion)) << pane.Dump();
    EXPECT_FALSE(pane.Shows(CheckingText)) << pane.Dump();

    ASSERT_TRUE(StartInstallation(pane, "RA", true));
    ASSERT_TRUE(pane.WaitForText(CompleteText)) << pane.Dump();
    pane.SendKeys({"Enter"});
    EXPECT_EQ(pane.WaitForExit(), 0);
    ExpectTerminalGivenBack(pane);
    EXPECT_EQ(std::filesystem::file_size(drive / "RA/LARGE.DAT"), largeSize);
}
