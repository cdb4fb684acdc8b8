// Every file replaced whole or not at all, against a destination that holds a good earlier
// installation: a damaged payload byte, data that fails its CRC where no file stood, a full disk
// (found before the first write, and met in the middle of a member), Ctrl-Break, SIGTERM and
// SIGKILL in the middle of a member, a read-only file and a directory of a member's name. After
// each, every file is as the good installation left it or as the new one should be, the exit
// code and the lines are the ones of the fault, and no temporary file is left; the same faults
// in the full-screen installer show today's screens. Where the file system has no unnamed
// files, the hidden name a file is written under first goes at every end the program sees.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <thread>

#include "tests/faults/session.h"
#include "tests/support/archivebuild.h"
#include "tests/support/hostfile.h"

namespace {

const std::vector<std::string> Environment = {"PATH=/usr/bin:/bin", "TZ=UTC"};

// The good earlier installation (version 1) and the new one (version 2): A.TXT, BIG.DAT and
// C.TXT, in that order in the archive.
struct Versions {
    std::string bigOld;
    std::string bigNew;
};

std::string Archive(const std::string& a, const std::string& big, const std::string& c) {
    return BuildArchive(
        {StoredMember("A.TXT", a), StoredMember("BIG.DAT", big), StoredMember("C.TXT", c)});
}

// The archive of version 2 with one byte of BIG.DAT's stored data changed.
std::string DamagedArchive(const std::string& big) {
    std::string archive = Archive("a, version 2", big, "c, version 2");
    std::size_t at = archive.find(big.substr(0, 64));
    archive[at + big.size() / 2] = static_cast<char>(archive[at + big.size() / 2] ^ 0x55);
    return archive;
}

// Every regular file below `dir` with its contents.
std::map<std::string, std::string> Contents(const std::string& dir) {
    std::map<std::string, std::string> files;
    for (const std::string& name : FilesBelow(dir)) files[name] = ReadHostFile(dir + "/" + name);
    return files;
}

// Installs version 1 into `target` and checks it is there.
void InstallGood(const std::string& work, const std::string& target, const std::string& bigOld) {
    std::string setup = work + "/setup-1";
    MakeInstaller(setup, Archive("a, version 1", bigOld, "c, version 1"));
    CapturedRun r = RunWithoutTerminal({setup, "--target", target}, Environment);
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(ReadHostFile(target + "/BIG.DAT"), bigOld);
}

// Starts `setup` --target `target` --quiet, waits until A.TXT holds version 2 (so that
// BIG.DAT is being written), sends `signal` and returns the exit status as the shell gives it.
int InterruptMidMember(const std::string& setup, const std::string& target, int signal,
                       const std::string& err) {
    pid_t child = StartInstaller(setup, {"--target", target, "--quiet"}, err);
    for (int i = 0; i < 50000 && ReadHostFile(target + "/A.TXT") != "a, version 2"; ++i) {
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    kill(child, signal);
    int status = 0;
    waitpid(child, &status, 0);
    return ShellStatus(status);
}

}  // namespace

// A damaged payload byte over a good installation: the "fails CRC check!" line, exit 1; the good
// BIG.DAT stays and the damaged data is given up; the other members are the new ones. Where no
// BIG.DAT stood, the damaged data takes the name, so that what arrived can be seen.
TEST(WholeFiles, CrcMismatchKeepsAnExistingFileAndNamesOnlyANewOne) {
    TempDir work;
    const std::string bigOld = Pattern(150000);
    std::string bigNew = Pattern(200000);
    for (char& c : bigNew) c = static_cast<char>(c ^ 0x0F);
    std::string setup = work / "setup-2";
    MakeInstaller(setup, DamagedArchive(bigNew));
    for (bool existing : {true, false}) {
        SCOPED_TRACE(existing ? "over a good installation" : "where BIG.DAT was missing");
        std::string target = work / (existing ? "over" : "none");
        InstallGood(work.path, target, bigOld);
        if (!existing) std::filesystem::remove(target + "/BIG.DAT");
        CapturedRun r = RunWithoutTerminal({setup, "--target", target, "--quiet"}, Environment);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find("BIG.DAT"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("BIG.DAT: damaged: CRC "), std::string::npos) << r.err;
        EXPECT_EQ(EntriesBelow(target), (std::vector<std::string>{"A.TXT", "BIG.DAT", "C.TXT"}));
        EXPECT_EQ(ReadHostFile(target + "/A.TXT"), "a, version 2");
        EXPECT_EQ(ReadHostFile(target + "/C.TXT"), "c, version 2");
        std::string big = ReadHostFile(target + "/BIG.DAT");
        if (existing) {
            EXPECT_TRUE(big == bigOld) << "the good file was replaced by damaged data";
        } else {
            EXPECT_EQ(big.size(), bigNew.size());
            EXPECT_FALSE(big == bigNew) << "the damaged byte is what arrived";
        }
    }
}

namespace {

// The good installation as a run stopped in the middle of the new BIG.DAT leaves it: A.TXT of
// version 2, the old BIG.DAT whole, C.TXT of version 1 not reached, and no temporary file.
void ExpectStoppedInBig(const std::string& target, const std::string& bigOld) {
    EXPECT_EQ(EntriesBelow(target), (std::vector<std::string>{"A.TXT", "BIG.DAT", "C.TXT"}))
        << "a temporary file is left";
    EXPECT_EQ(ReadHostFile(target + "/A.TXT"), "a, version 2");
    EXPECT_TRUE(ReadHostFile(target + "/BIG.DAT") == bigOld) << "the old BIG.DAT was touched";
    EXPECT_EQ(ReadHostFile(target + "/C.TXT"), "c, version 1");
}

}  // namespace

// Ctrl-Break (SIGINT), SIGTERM and SIGKILL in the middle of BIG.DAT: the old BIG.DAT stays as it
// was, nothing of the new one is left (its unnamed file dies with the process, even under
// SIGKILL), A.TXT is the new one, C.TXT the old one.
TEST(WholeFiles, ASignalMidMemberLeavesTheOldFileAndNoTrace) {
    TempDir work;
    const std::string bigOld = Pattern(3000);
    std::string setup = work / "setup-2";
    MakeInstaller(setup, Archive("a, version 2", std::string(96u << 20, 'n'), "c, version 2"));
    struct Case {
        int signal;
        int status;
        const char* line;  // on standard error; nullptr: none can be written
    } const cases[] = {
        {SIGINT, 130, "stopped by a signal while writing"},
        {SIGTERM, 143, "stopped by a signal while writing"},
        {SIGKILL, 128 + SIGKILL, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(strsignal(c.signal));
        std::string target = work / ("target" + std::to_string(c.signal));
        InstallGood(work.path, target, bigOld);
        std::string err = work / "err";
        EXPECT_EQ(InterruptMidMember(setup, target, c.signal, err), c.status);
        if (c.line != nullptr) {
            EXPECT_NE(ReadHostFile(err).find(c.line), std::string::npos);
        }
        ExpectStoppedInBig(target, bigOld);
    }
}

// A full disk of 300 KiB holding the good installation. The estimate finds the new BIG.DAT too
// big before anything is written: one line, exit 4, every file as it was. With
// --no-space-check the write fails in the middle of BIG.DAT: exit 4 with the file and the
// reason, the old BIG.DAT whole, nothing of the new one, C.TXT not reached.
TEST(WholeFiles, AFullDiskIsFoundFirstOrLeavesTheOldFile) {
    TempDir work;
    TempDir disk;
    SmallDisk mounted(disk.path, 300);
    if (!mounted.mounted) GTEST_SKIP() << "a file system cannot be mounted here (not root?)";
    const std::string bigOld = Pattern(100000);
    std::string setup = work / "setup-2";
    MakeInstaller(setup, Archive("a, version 2", Pattern(250000), "c, version 2"));
    std::string target = disk / "target";
    InstallGood(work.path, target, bigOld);
    const std::map<std::string, std::string> good = Contents(target);

    CapturedRun r = RunWithoutTerminal({setup, "--target", target}, Environment);
    EXPECT_EQ(r.status, 4) << r.err;
    EXPECT_EQ(r.err.rfind("setup-2: not enough free space in " + target + ": ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(" KB needed, "), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_TRUE(Contents(target) == good) << "a file changed";
    // A target that is not there yet is not even made.
    r = RunWithoutTerminal({setup, "--target", disk / "new/deeper"}, Environment);
    EXPECT_EQ(r.status, 4) << r.err;
    EXPECT_FALSE(HostExists(disk / "new"));

    r = RunWithoutTerminal({setup, "--target", target, "--no-space-check"}, Environment);
    EXPECT_EQ(r.status, 4) << r.err;
    EXPECT_NE(r.err.find("cannot write " + target + "/BIG.DAT: No space left on device"),
              std::string::npos)
        << r.err;
    ExpectStoppedInBig(target, bigOld);
}

// The estimate counts every member the run would install, whatever its method: a file of
// 400,000 bytes does not fit a disk of 300 KiB, packed stored or deflated (which the installer
// then declares it decodes). Either way the one line, exit 4, and the target is not even made.
TEST(WholeFiles, TheEstimateCountsADeflatedMemberAsAStoredOne) {
    TempDir work;
    TempDir disk;
    SmallDisk mounted(disk.path, 300);
    if (!mounted.mounted) GTEST_SKIP() << "a file system cannot be mounted here (not root?)";
    WriteHostFile(work / "BIG.DAT", Pattern(400000));
    for (const char* method : {"store", "deflate"}) {
        SCOPED_TRACE(method);
        const std::string program = std::string("setup-") + method;
        const std::string setup = work / program;
        CapturedRun r = RunWithoutTerminal({SFXPACK_PATH, "build", "-q", "-o", setup, "--stub",
                                            TAVO_STUB_PATH, "--method", method, work / "BIG.DAT"},
                                           Environment);
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string target = disk / method;
        r = RunWithoutTerminal({setup, "--target", target}, Environment);
        EXPECT_EQ(r.status, 4) << r.err;
        EXPECT_EQ(r.err.rfind(program + ": not enough free space in " + target + ": ", 0), 0u)
            << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_FALSE(HostExists(target)) << "something was written";
    }
}

// The estimate counts names the drive map takes for one once, the last of them. On a disk of
// 300 KiB, big.dat (400,000 bytes) then BIG.DAT (200,000) pass the estimate as one file of
// 200,000 bytes, where both together would not: the run goes on to the writes (and the first
// one fills the disk). The other way round the 400,000 bytes stand last and do not fit: the
// line names what that one file and the target directory need, and nothing is written.
TEST(WholeFiles, TheEstimateCountsANameInTwoCasesOnce) {
    TempDir work;
    TempDir disk;
    SmallDisk mounted(disk.path, 300);
    if (!mounted.mounted) GTEST_SKIP() << "a file system cannot be mounted here (not root?)";
    struct statvfs fs {};
    ASSERT_EQ(statvfs(disk.path.c_str(), &fs), 0);
    const std::uint64_t unit = fs.f_frsize;
    auto rounded = [&](std::uint64_t bytes) { return (bytes + unit - 1) / unit * unit; };
    const std::string small = Pattern(200000);
    const std::string large = Pattern(400000);
    std::string fits = work / "fits";
    MakeInstaller(fits,
                  BuildArchive({StoredMember("big.dat", large), StoredMember("BIG.DAT", small)}));
    CapturedRun r = RunWithoutTerminal({fits, "--target", disk / "t1"}, Environment);
    EXPECT_EQ(r.status, 4) << r.err;
    EXPECT_EQ(r.err.find("not enough free space"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("cannot write " + disk / "t1/big.dat"), std::string::npos) << r.err;
    std::filesystem::remove_all(disk / "t1");
    std::string short_ = work / "short";
    MakeInstaller(short_,
                  BuildArchive({StoredMember("BIG.DAT", small), StoredMember("big.dat", large)}));
    r = RunWithoutTerminal({short_, "--target", disk / "t2"}, Environment);
    EXPECT_EQ(r.status, 4) << r.err;
    const std::uint64_t needed = (rounded(large.size()) + unit + 1023) / 1024;  // and t2 itself
    EXPECT_NE(r.err.find(": " + std::to_string(needed) + " KB needed, "), std::string::npos)
        << r.err;
    EXPECT_FALSE(HostExists(disk / "t2"));
}

// A read-only (0444) BIG.DAT is replaced like any other file by a user who may write the
// directory; a directory where BIG.DAT should go is refused ("Could not open", exit 4) and
// keeps what it holds, the other members installed.
TEST(WholeFiles, AReadOnlyFileIsReplacedADirectoryIsNot) {
    TempDir work;
    OpenToAll(work.path);
    std::string setup = work / "setup-2";
    MakeInstaller(setup, Archive("a, version 2", "big, version 2", "c, version 2"));
    chmod(setup.c_str(), 0755);

    std::string target = work / "readonly";
    InstallGood(work.path, target, "big, version 1");
    ASSERT_EQ(chmod((target + "/BIG.DAT").c_str(), 0444), 0);
    if (geteuid() == 0) {
        for (const std::string& name : {std::string(), std::string("/A.TXT"),
                                        std::string("/BIG.DAT"), std::string("/C.TXT")}) {
            ASSERT_EQ(chown((target + name).c_str(), NobodyId, NobodyId), 0);
        }
    }
    CommandResult r = RunCommand(AsUnprivileged(ShellQuote(setup)) + " --target " +
                                 ShellQuote(target) + " --quiet");
    EXPECT_EQ(r.exitCode, 0) << r.errors;
    EXPECT_EQ(ReadHostFile(target + "/BIG.DAT"), "big, version 2");

    target = work / "directory";
    InstallGood(work.path, target, "big, version 1");
    std::filesystem::remove(target + "/BIG.DAT");
    std::filesystem::create_directory(target + "/BIG.DAT");
    WriteHostFile(target + "/BIG.DAT/INSIDE", "inside");
    CapturedRun d = RunWithoutTerminal({setup, "--target", target, "--quiet"}, Environment);
    EXPECT_EQ(d.status, 1) << d.err;
    EXPECT_NE(d.err.find(target + "/BIG.DAT: cannot create: Is a directory"), std::string::npos)
        << d.err;
    EXPECT_EQ(EntriesBelow(target),
              (std::vector<std::string>{"A.TXT", "BIG.DAT", "BIG.DAT/INSIDE", "C.TXT"}));
    EXPECT_EQ(ReadHostFile(target + "/BIG.DAT/INSIDE"), "inside");
    EXPECT_EQ(ReadHostFile(target + "/C.TXT"), "c, version 2");
}

namespace {

// A directory seen through a FUSE mount (bindfs) that has no unnamed files: O_TMPFILE fails
// there as unsupported, so each file is written under a hidden name of its own first. The
// mount goes when the object does.
struct WithoutUnnamedFiles {
    TempDir below;  // what the mount shows, to look at without going through it
    TempDir mount;
    bool mounted = false;
    std::string why;  // why it could not be set up
    WithoutUnnamedFiles() {
        if (geteuid() != 0) {
            why = "mounting needs root";
            return;
        }
        CommandResult r =
            RunCommand("bindfs " + ShellQuote(below.path) + " " + ShellQuote(mount.path) + " 2>&1");
        mounted = r.exitCode == 0;
        if (!mounted) {
            why = "bindfs cannot mount here: " + r.output;
            return;
        }
        int fd = open(mount.path.c_str(), O_WRONLY | O_TMPFILE, 0600);
        if (fd >= 0) {
            close(fd);
            why = "the mount has unnamed files after all";
        } else if (errno != EOPNOTSUPP) {
            why = std::string("O_TMPFILE fails there with ") + std::strerror(errno);
        }
    }
    ~WithoutUnnamedFiles() {
        if (mounted) umount2(mount.path.c_str(), MNT_DETACH);
    }
    WithoutUnnamedFiles(const WithoutUnnamedFiles&) = delete;
    WithoutUnnamedFiles& operator=(const WithoutUnnamedFiles&) = delete;
};

// Whether `dir` holds an entry of the hidden names a file takes before its own.
bool HoldsHiddenName(const std::string& dir) {
    for (const std::string& entry : EntriesBelow(dir)) {
        if (entry.rfind(".tavo-", 0) == 0 && entry.size() > 5 &&
            entry.compare(entry.size() - 5, 5, ".part") == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

// Where the file system has no unnamed files, a file is written under a hidden name in its own
// directory: an installation run to its end leaves none of them, and Ctrl-Break (SIGINT) or
// SIGTERM met while BIG.DAT is under its hidden name removes it, the old BIG.DAT kept.
TEST(WholeFiles, WithoutUnnamedFilesAHiddenNameServesAndGoes) {
    if (RunCommand("command -v bindfs").exitCode != 0) GTEST_SKIP() << "bindfs is not installed";
    TempDir work;
    std::string setup = work / "setup-2";
    MakeInstaller(setup, Archive("a, version 2", std::string(96u << 20, 'n'), "c, version 2"));
    const std::string bigOld = Pattern(3000);
    const int cases[][2] = {{SIGINT, 130}, {SIGTERM, 143}};
    for (const auto& [signal, status] : cases) {
        SCOPED_TRACE(strsignal(signal));
        WithoutUnnamedFiles fs;
        if (!fs.why.empty()) GTEST_SKIP() << fs.why;
        const std::string target = fs.mount / "target";
        const std::string seen = fs.below / "target";  // the same directory, seen directly
        InstallGood(work.path, target, bigOld);
        EXPECT_EQ(EntriesBelow(seen), (std::vector<std::string>{"A.TXT", "BIG.DAT", "C.TXT"}));

        pid_t child = StartInstaller(setup, {"--target", target, "--quiet"}, work / "err");
        // BIG.DAT under its hidden name: A.TXT of version 2 has taken its own.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        bool hidden = false;
        while (!hidden && std::chrono::steady_clock::now() < until) {
            hidden = ReadHostFile(seen + "/A.TXT") == "a, version 2" && HoldsHiddenName(seen);
        }
        EXPECT_TRUE(hidden) << "BIG.DAT was not met under a hidden name";
        kill(child, signal);
        int end = 0;
        waitpid(child, &end, 0);
        EXPECT_EQ(ShellStatus(end), status);
        EXPECT_NE(ReadHostFile(work / "err").find("stopped by a signal while writing"),
                  std::string::npos)
            << ReadHostFile(work / "err");
        EXPECT_EQ(EntriesBelow(seen), (std::vector<std::string>{"A.TXT", "BIG.DAT", "C.TXT"}))
            << "a hidden file is left";
        EXPECT_EQ(ReadHostFile(seen + "/A.TXT"), "a, version 2");
        EXPECT_TRUE(ReadHostFile(seen + "/BIG.DAT") == bigOld) << "the old BIG.DAT was touched";
        EXPECT_EQ(ReadHostFile(seen + "/C.TXT"), "c, version 1");
    }
}
