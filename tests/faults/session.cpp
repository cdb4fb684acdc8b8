// The installer sessions of the matrix and fault tests.
#include "tests/faults/session.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "tests/e2e/pane_checks.h"
#include "tests/support/fresh.h"

namespace {

// Makes installers, answers their questions in a tmux pane or starts them without a terminal, and
// reads back what they leave on disk and in /proc. A test calls MakeInstaller first. It then
// either runs the result in a pane set up by InstallerOptions and walked by StartInstallation, or
// hands it to StartInstaller, whose child it must wait for, turning the wait status into a shell's
// number with ShellStatus. The functions share no state in memory.
constexpr const char* DirQuestion = "Enter the directory to install to.";
constexpr const char* CorrectQuestion = "Are the destination drive and path correct?";
constexpr const char* MissingDirectory = "Directory does not exist.";

// Whether a member of the archive, as far as its local headers can be walked, has a method
// other than stored and shrunk.
bool HoldsOtherMethods(const std::string& archive) {
    // Reads `count` bytes at `at` as a little-endian number, from the last byte down: 34 12 gives
    // 0x12, then 0x1234. It checks no bounds, so the caller must know the bytes exist.
    const auto le = [&](std::size_t at, int count) {
        std::size_t value = 0;
        for (int i = count - 1; i >= 0; --i) {
            value =
                value << 8 | static_cast<std::uint8_t>(archive[at + static_cast<std::size_t>(i)]);
        }
        return value;
    };
    // Each step skips the 30 fixed bytes, the data (size at 18), the name (26) and the extra field
    // (28): 10 bytes of data named A.TXT with no extra field move `at` by 45. The size test comes
    // first, so every field read lies inside the archive. The walk ends at the first bytes that
    // are no local header.
    for (std::size_t at = 0;
         at + 30 <= archive.size() && archive.compare(at, 4, "QV\x03\x04", 4) == 0;
         at += 30 + le(at + 18, 4) + le(at + 26, 2) + le(at + 28, 2)) {
        if (le(at + 8, 2) > 1) return true;
    }
    return false;
}

// Whether sfxpack takes the archive: it starts with a local header or the central directory.
// One with members of other methods is put behind the stub as it is instead, so that the
// installer declares no method, as one another tool made of it would.
bool SfxpackTakes(const std::string& archive) {
    // An archive shorter than four bytes, even an empty one, matches neither mark and is refused.
    // One that starts with the central directory has no local header to walk, so it is taken.
    return (archive.compare(0, 4, "QV\x03\x04", 4) == 0 ||
            archive.compare(0, 4, "QV\x01\x02", 4) == 0) &&
           !HoldsOtherMethods(archive);
}

}  // namespace

bool MakeInstaller(const std::string& path, const std::string& archive) {
    if (!SfxpackTakes(archive)) {
        WriteHostFile(path, ReadHostFile(TAVO_STUB_PATH) + archive);
        // Mode 0755, so that the file can be executed, by other users too.
        std::filesystem::permissions(
            path, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                      std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                      std::filesystem::perms::others_exec);
        return false;
    }
    // The archive stays on disk beside the installer, so `path` with .qv added must be free as
    // well.
    std::string archivePath = path + ".qv";
    WriteHostFile(archivePath, archive);
    CapturedRun run = RunWithoutTerminal(
        {SFXPACK_PATH, "build", "-o", path, "--stub", TAVO_STUB_PATH, "--archive", archivePath},
        {"PATH=/usr/bin:/bin", "TZ=UTC"});
    EXPECT_EQ(run.status, 0) << "sfxpack: " << run.err << run.out;
    return true;
}

TmuxOptions InstallerOptions(const std::string& driveC, std::vector<std::string> moreEnv) {
    TmuxOptions options;
    options.before = BeforeMarker;
    options.workDir = driveC;
    options.env = std::move(moreEnv);
    options.env.push_back("SFX_DRIVE_C=" + driveC);
    return options;
}

std::string Quoted(const std::string& path) {
    return "'" + path + "'";
}

bool WalkToProceed(TmuxPane& pane, const std::string& directory, bool missing) {
    auto step = [&](const char* question) {
        if (pane.WaitForText(question)) return true;
        ADD_FAILURE() << "no \"" << question << "\"\n" << pane.Dump();
        return false;
    };
    // Each key waits for its question to show; sent earlier, it could answer a different one.
    if (!step(DriveQuestion)) return false;
    pane.SendKeys({"Enter"});
    if (!step(DirQuestion)) return false;
    pane.SendText(directory);
    pane.SendKeys({"Enter"});
    // `missing` must match the disk: when true, the walk fails unless the extra question appears.
    if (missing) {
        if (!step(MissingDirectory)) return false;
        pane.SendKeys({"Enter"});
    }
    if (!step(CorrectQuestion)) return false;
    pane.SendKeys({"Enter"});
    return step(ProceedQuestion);
}

bool StartInstallation(TmuxPane& pane, const std::string& directory, bool missing) {
    if (!WalkToProceed(pane, directory, missing)) return false;
    pane.SendKeys({"Enter"});
    return true;
}

void ExpectTerminalGivenBack(TmuxPane& pane) {
    // Calls the overload with three parameters from pane_checks.h, not itself.
    ExpectTerminalGivenBack(pane, BeforeMarker, "Installation Utility");
}

std::vector<std::string> FilesBelow(const std::string& dir) {
    std::vector<std::string> files;
    std::error_code error;
    // With an error code in place of exceptions, a directory that cannot be opened gives an empty
    // list.
    for (auto it = std::filesystem::recursive_directory_iterator(dir, error);
         it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        if (it->is_regular_file(error)) {
            files.push_back(std::filesystem::relative(it->path(), dir).string());
        }
    }
    // Directory order is unspecified; sorting lets tests compare with a fixed list.
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<std::string> EntriesBelow(const std::string& dir) {
    std::vector<std::string> entries;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(dir, error);
         it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        entries.push_back(std::filesystem::relative(it->path(), dir).string());
    }
    std::sort(entries.begin(), entries.end());
    return entries;
}

SmallDisk::SmallDisk(const std::string& where, int kib) : path(where) {
    const std::string size = "size=" + std::to_string(kib) + "k";
    mounted = mount("tavo-test", path.c_str(), "tmpfs", 0, size.c_str()) == 0;
}

SmallDisk::~SmallDisk() {
    // MNT_DETACH takes the mount away even while something still uses it.
    if (mounted) umount2(path.c_str(), MNT_DETACH);
}

std::string Pattern(std::size_t size) {
    std::string bytes(size, '\0');
    // Without i / 251 the bytes would repeat every 2048. Byte 1 is 7919 >> 3 = 989, cut to 0xDD. A
    // byte depends on its index alone, so a shorter pattern is the beginning of a longer one.
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7919 + i / 251) >> 3);
    return bytes;
}

void OpenToAll(const std::string& path) {
    chmod(path.c_str(), 0755);
}

char ProcessState(int pid) {
    std::string fields = ReadHostFile("/proc/" + std::to_string(pid) + "/stat");
    // The name in parentheses may itself hold spaces or ')', so the last ')' is the one to count
    // from; the state letter stands two places after it.
    std::size_t close = fields.rfind(')');
    return close == std::string::npos || close + 2 >= fields.size() ? 0 : fields[close + 2];
}

bool StopProcess(TmuxPane& pane, int pid) {
    if (kill(pid, SIGSTOP) != 0) return false;
    // kill returns before the stop has necessarily taken effect, hence the polling.
    return pane.WaitUntil([&] { return ProcessState(pid) == 'T'; });
}

std::vector<OpenFile> OpenFiles(int pid) {
    std::vector<OpenFile> files;
    const std::string proc = "/proc/" + std::to_string(pid);
    DIR* fds = opendir((proc + "/fd").c_str());
    if (fds == nullptr) return files;
    while (dirent* entry = readdir(fds)) {
        if (entry->d_name[0] == '.') continue;
        char target[4096];
        ssize_t length = readlink((proc + "/fd/" + entry->d_name).c_str(), target, sizeof target);
        // A descriptor closed since readdir named it has no link left to read and is skipped.
        if (length <= 0) continue;
        // readlink adds no terminating zero, so the length has to be passed on.
        OpenFile file{std::string(target, static_cast<std::size_t>(length)), 0};
        std::string info = ReadHostFile(proc + "/fdinfo/" + entry->d_name);
        std::sscanf(info.c_str(), "pos: %lld", &file.position);
        files.push_back(file);
    }
    closedir(fds);
    return files;
}

pid_t StartInstaller(const std::string& setup, const std::vector<std::string>& args,
                     const std::string& errors, int fileLimit) {
    // Built before the fork; the pointers lead into `setup` and `args`, which must stay unchanged
    // until execv.
    std::vector<char*> argv = {const_cast<char*>(setup.c_str())};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_RDWR);
        int err = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        dup2(null, 0);
        dup2(null, 1);
        dup2(err, 2);
        // Whatever the test runner left open would take the places the limit leaves.
        close_range(3, ~0u, 0);
        // Set only after the descriptors above are opened and closed, so that the limit cannot
        // hinder those steps. Soft and hard limit are equal, so an unprivileged installer cannot
        // raise it again.
        struct rlimit room = {static_cast<rlim_t>(fileLimit), static_cast<rlim_t>(fileLimit)};
        if (fileLimit > 0 && setrlimit(RLIMIT_NOFILE, &room) != 0) _exit(126);
        execv(setup.c_str(), argv.data());
        // _exit ends the child without running the test runner's exit handlers or flushing its
        // copied buffers.
        _exit(127);
    }
    return pid;
}

int ShellStatus(int waitStatus) {
    // SIGTERM is 15, so a child it ends gives 143.
    return WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 128 + WTERMSIG(waitStatus);
}
