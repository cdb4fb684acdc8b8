// Writing archives and installers to their final paths. A regular file (or a path where nothing
// is yet) is written into a new hidden file beside it, which takes the path's place only when it
// is complete, so that a failure or an interrupting signal removes the new file and leaves
// whatever was at the path before as it was. A symbolic link is followed to the file it names,
// which is written the same way in its own directory. A device, a FIFO or a socket is written
// straight to, never removed or replaced; "-" is standard output. Archives bound for those are
// made in an anonymous temporary file first, since the writer goes back to fill in headers. An
// installer, which must be made runnable, goes only where a regular file of a name is or can be.
//
// State: the hidden file being written, by path, for the signal handlers that remove it.
#include "pack/setupfile.h"

#include <fcntl.h>
#include <limits.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>

#include "pack/methoddeclaration.h"
#include "pack/packprogress.h"
#include "pack/sealfile.h"
#include "pack/stubimage.h"
#include "payload/archive.h"

namespace {

constexpr std::size_t CopyBlockSize = 1 << 16;
constexpr int MaxLinkHops = 40;  // as the host allows in one path
constexpr const char* StandardOutput = "-";

// The signals whose default action does not end the process (or cannot be caught); every
// other one ends packing, and the hidden file goes with it. A file-size limit is a failed
// write instead.
constexpr int LastingSignals[] = {SIGCHLD, SIGCONT, SIGSTOP,  SIGTSTP, SIGTTIN,
                                  SIGTTOU, SIGURG,  SIGWINCH, SIGKILL, SIGXFSZ};

struct OutputState {
    char temporary[PATH_MAX] = {};  // the hidden file being written; empty when none
};

OutputState Output;

// Records the hidden file's path for the handlers.
void NoteTemporary(const std::string& path) {
    std::size_t length = path.copy(Output.temporary, sizeof Output.temporary - 1);
    Output.temporary[length] = '\0';
}

// Whether a signal, left to its default action, ends the process (and can be caught).
bool EndsPacking(int signal) {
    for (int lasting : LastingSignals) {
        if (signal == lasting) return false;
    }
    return true;
}

// The set of every signal that ends packing.
sigset_t EndingSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal = 1; signal < NSIG; ++signal) {
        if (EndsPacking(signal)) sigaddset(&set, signal);
    }
    return set;
}

// Removes the hidden file and ends the process with the signal's own default action.
extern "C" void RemoveTemporaryOnSignal(int signal) {
    if (Output.temporary[0] != '\0') unlink(Output.temporary);
    std::signal(signal, SIG_DFL);
    raise(signal);
}

// While it lives, the signals that end packing remove the hidden file first, and a file-size
// limit is a failed write (EFBIG) rather than the end of the process.
struct TemporaryGuard {
    struct sigaction found[NSIG] = {};  // each ending signal's action before, by number
    struct sigaction foundSizeLimit = {};

    TemporaryGuard() {
        NoteTemporary("");
        struct sigaction action {};
        action.sa_handler = RemoveTemporaryOnSignal;
        // No other ending signal runs the handler again while it removes the file.
        action.sa_mask = EndingSignals();
        for (int signal = 1; signal < NSIG; ++signal) {
            if (!EndsPacking(signal) || sigaction(signal, nullptr, &found[signal]) != 0) continue;
            // A signal ignored when packing began stays ignored.
            if (found[signal].sa_handler != SIG_IGN) sigaction(signal, &action, nullptr);
        }
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGXFSZ, &ignore, &foundSizeLimit);
    }
    ~TemporaryGuard() {
        for (int signal = 1; signal < NSIG; ++signal) {
            if (EndsPacking(signal)) sigaction(signal, &found[signal], nullptr);
        }
        sigaction(SIGXFSZ, &foundSizeLimit, nullptr);
        Output.temporary[0] = '\0';
    }
    TemporaryGuard(const TemporaryGuard&) = delete;
    TemporaryGuard& operator=(const TemporaryGuard&) = delete;
};

// The directory part of a path ("." for a bare name) and its last component.
std::string DirectoryOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}
std::string BaseNameOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Whether a link stands for an open descriptor (/proc/PID/fd/N, /dev/fd/N and /dev/stdout lead
// there) rather than for a name: what it names can be gone, or change, by the time it is read
// again.
bool IsDescriptorLink(const std::string& link) {
    struct statfs fs;
    return statfs(DirectoryOf(link).c_str(), &fs) == 0 && fs.f_type == PROC_SUPER_MAGIC;
}

// The path an output is written at: a symbolic link followed to what it names (which need not
// exist yet), link by link, each relative one from its own directory. `unnamed`, when given, is
// set when a link on the way stands for an open descriptor.
std::string ResolveOutputPath(const std::string& path, bool* unnamed = nullptr) {
    std::string at = path;
    for (int hop = 0; hop <= MaxLinkHops; ++hop) {
        struct stat st;
        if (lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return at;
        if (unnamed != nullptr && IsDescriptorLink(at)) *unnamed = true;
        char target[PATH_MAX];
        ssize_t length = readlink(at.c_str(), target, sizeof target - 1);
        if (length < 0) FailOnFile("write", path);
        std::string next(target, static_cast<std::size_t>(length));
        at = next[0] == '/' ? next : DirectoryOf(at) + "/" + next;
    }
    errno = ELOOP;
    FailOnFile("write", path);
}

// Copies a whole regular file to the end of `out`.
void AppendFile(std::FILE* out, const std::string& outPath, const std::string& inPath) {
    std::uint64_t size = 0;
    HostFile in = OpenRegularFile(inPath, "rb", "read", size);
    std::vector<char> block(CopyBlockSize);
    for (;;) {
        std::size_t got = std::fread(block.data(), 1, block.size(), in.get());
        if (got == 0) {
            if (std::ferror(in.get())) FailOnFile("read", inPath);
            return;
        }
        if (std::fwrite(block.data(), 1, got, out) != got) FailOnFile("write", outPath);
        AdvancePackProgress(got);
    }
}

// Copies what `from` holds, from its start, to the descriptor `fd`.
void CopyToDescriptor(std::FILE* from, int fd, const std::string& path) {
    if (std::fflush(from) != 0 || std::fseek(from, 0, SEEK_SET) != 0) FailOnFile("write", path);
    std::vector<char> block(CopyBlockSize);
    for (std::size_t got; (got = std::fread(block.data(), 1, block.size(), from)) > 0;) {
        for (std::size_t done = 0; done < got;) {
            ssize_t put = write(fd, block.data() + done, got - done);
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) FailOnFile("write", path);
            done += static_cast<std::size_t>(put);
        }
    }
    if (std::ferror(from)) FailOnFile("write", path);
}

// Writes the output through `fill` into an anonymous temporary file, then straight to `fd`
// (a device, a FIFO, a socket or standard output), which is never removed or replaced.
template <typename Fill>
void WriteStraight(int fd, const std::string& path, Fill fill) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> staging(std::tmpfile(), std::fclose);
    if (!staging) FailOnFile("write", path);
    TemporaryGuard guard;  // a file-size limit is a failed write here too
    fill(staging.get());
    CopyToDescriptor(staging.get(), fd, path);
}

// Writes a regular file (or a path where nothing is) through `fill` into a new hidden file
// beside it, which takes its place once complete; a failure or an ending signal removes it.
template <typename Fill>
void WriteBeside(const std::string& target, const std::string& path, Fill fill) {
    std::string pattern = DirectoryOf(target) + "/." + BaseNameOf(target) + ".sfxpack-XXXXXX";
    TemporaryGuard guard;
    // The signals wait while the file is made and its name noted, so none can leave it behind.
    const sigset_t ending = EndingSignals();
    sigset_t before;
    sigprocmask(SIG_BLOCK, &ending, &before);
    int fd = mkstemp(pattern.data());
    int why = errno;
    if (fd >= 0) NoteTemporary(pattern);
    sigprocmask(SIG_SETMASK, &before, nullptr);
    errno = why;
    if (fd < 0) FailOnFile("create", path);
    const std::string temporary = pattern;
    std::FILE* out = fdopen(fd, "w+b");
    if (out == nullptr) {
        close(fd);
        unlink(temporary.c_str());
        FailOnFile("create", path);
    }
    try {
        fill(out);
        // mkstemp makes the file for its owner alone; the output gets what a new file gets.
        mode_t mask = umask(0);
        umask(mask);
        fchmod(fileno(out), 0666 & ~mask);
        if (std::fclose(out) != 0) {
            out = nullptr;
            FailOnFile("write", path);
        }
        out = nullptr;
        if (rename(temporary.c_str(), target.c_str()) != 0) FailOnFile("write", path);
        NoteTemporary("");  // it is the output now
    } catch (...) {
        if (out != nullptr) std::fclose(out);
        unlink(temporary.c_str());
        throw;
    }
}

// Writes `path` through `fill`, as its kind asks. True when the result is a regular file.
template <typename Fill>
bool WriteOutput(const std::string& path, Fill fill) {
    if (path == StandardOutput) {
        std::fflush(stdout);
        WriteStraight(STDOUT_FILENO, "standard output", fill);
        return false;
    }
    std::string target = ResolveOutputPath(path);
    struct stat st;
    if (stat(target.c_str(), &st) != 0 || S_ISREG(st.st_mode)) {
        WriteBeside(target, path, fill);
        return true;
    }
    if (S_ISDIR(st.st_mode)) {
        errno = EISDIR;
        FailOnFile("write", path);
    }
    int fd = open(target.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) FailOnFile("write", path);
    try {
        WriteStraight(fd, path, fill);
    } catch (...) {
        close(fd);
        throw;
    }
    if (close(fd) != 0) FailOnFile("write", path);
    return false;
}

// Refuses an installer the installer itself could not read to its end.
void CheckInstallerSize(std::FILE* out, const std::string& path) {
    if (std::fseek(out, 0, SEEK_END) != 0) FailOnFile("write", path);
    long size = std::ftell(out);
    if (size < 0 || static_cast<std::uint64_t>(size) > MaxInstallerSize) {
        throw PackError{path + " would be 2 GiB or larger, more than the installer can read",
                        ExitInput};
    }
}

// Gives the installer the run bit wherever it can be read.
void MakeRunnable(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0 ||
        chmod(path.c_str(), (st.st_mode & 07777) | ((st.st_mode & 0444) >> 2)) != 0) {
        throw PackError{"cannot make " + path + " runnable: " + std::strerror(errno), ExitInput};
    }
}

// Refuses to write over one of the inputs.
void CheckNotAnInput(const std::string& outPath, const std::string& inPath) {
    struct stat out, in;
    if (stat(outPath.c_str(), &out) == 0 && stat(inPath.c_str(), &in) == 0 &&
        out.st_dev == in.st_dev && out.st_ino == in.st_ino) {
        throw PackError{"the installer " + outPath + " would overwrite its own input " + inPath,
                        ExitInput};
    }
}

// Bytes of work in packing the entries and copying the files: what there is to read. A file
// that cannot be read counts for nothing here; writing it fails with its own message.
std::uint64_t WorkOf(const std::vector<PackEntry>& entries, std::vector<std::string> files) {
    for (const PackEntry& entry : entries) files.push_back(entry.hostPath);
    std::uint64_t total = 0;
    struct stat st;
    for (const std::string& file : files) {
        if (stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode)) total += st.st_size;
    }
    return total;
}

// An installer must be an executable file of a name of its own: standard output, a device,
// a FIFO, a socket or a link that stands for an open descriptor is no place for one, and is
// refused before anything is written.
void CheckInstallerPath(const std::string& setupPath) {
    if (setupPath == StandardOutput) {
        throw PackError{"an installer cannot go to standard output; name a file with -o",
                        ExitInput};
    }
    bool unnamed = false;
    const std::string target = ResolveOutputPath(setupPath, &unnamed);
    if (unnamed) {
        throw PackError{"an installer cannot go to " + setupPath +
                            ", which stands for an open descriptor; name a file with -o",
                        ExitInput};
    }
    struct stat st;
    if (stat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        throw PackError{"an installer cannot go to " + setupPath +
                            ", which is not a regular file; name a file with -o",
                        ExitInput};
    }
}

}  // namespace

namespace {

// The stub's bytes as the installer starts: with the product's record in its room when there
// is a product, and the product's life in the installer record's room when there is one.
StubImage BrandedStub(const StubImage& stub, const ProductData* product, const ProductLife* life,
                      const std::string& setupPath) {
    StubImage branded = stub;
    if (product != nullptr) PlaceProductRecord(branded, *product, setupPath);
    if (life != nullptr) {
        InstallerRecord record;
        SetProductLife(record, *life);
        if (!record.Fields.empty()) PlaceInstallerRecord(branded, record, setupPath);
    }
    return branded;
}

// Refuses to write the installer over the stub it was read from.
void CheckNotTheStub(const std::string& outPath, const StubImage& stub) {
    struct stat out;
    if (stat(outPath.c_str(), &out) == 0 && out.st_dev == stub.device && out.st_ino == stub.inode) {
        throw PackError{"the installer " + outPath + " would overwrite its own input " + stub.path,
                        ExitInput};
    }
}

}  // namespace

namespace {

// Writes the installer: the stub branded with the product and its life, then what `append`
// writes behind it (the archive, `work` bytes to read), the methods declared, the size checked,
// and the seal into the room at `sealRoom` when there is one; then makes the file runnable.
void WriteInstaller(const std::string& setupPath, const StubImage& stub,
                    std::optional<std::uint64_t> sealRoom, const ProductData* product,
                    const ProductLife* life, std::uint64_t work,
                    const std::function<void(std::FILE*)>& append) {
    const StubImage head = BrandedStub(stub, product, life, setupPath);
    BeginPackProgress(head.bytes.size() + work);
    bool regular = WriteOutput(setupPath, [&](std::FILE* out) {
        WriteStubImage(out, setupPath, head);
        append(out);
        DeclareInstallerMethods(out, setupPath, head);
        CheckInstallerSize(out, setupPath);
        if (sealRoom) SealInstaller(out, setupPath, *sealRoom, stub.payloadOffset);
    });
    EndPackProgress();
    if (regular) MakeRunnable(ResolveOutputPath(setupPath));
}

// The installer of the entries on a stub whose output path has been checked.
void WriteInstallerOf(const std::string& setupPath, const StubImage& stub,
                      const std::vector<PackEntry>& entries, PackMethod method,
                      const ProductData* product, const ProductLife* life, bool seal) {
    CheckNotTheStub(setupPath, stub);
    const std::optional<std::uint64_t> sealRoom = seal ? SealRoomOf(stub) : std::nullopt;
    WriteInstaller(setupPath, stub, sealRoom, product, life, WorkOf(entries, {}),
                   [&](std::FILE* out) { WriteArchive(out, setupPath, entries, method, false); });
}

}  // namespace

void BuildInstaller(const std::string& setupPath, const std::string& stubPath,
                    const std::vector<PackEntry>& entries, PackMethod method,
                    const ProductData* product, const ProductLife* life, bool seal) {
    CheckInstallerPath(setupPath);
    WriteInstallerOf(setupPath, ReadStubImage(stubPath, product != nullptr), entries, method,
                     product, life, seal);
}

void BuildInstaller(const std::string& setupPath, const StubImage& stub,
                    const std::vector<PackEntry>& entries, PackMethod method,
                    const ProductData* product, const ProductLife* life, bool seal) {
    CheckInstallerPath(setupPath);
    WriteInstallerOf(setupPath, stub, entries, method, product, life, seal);
}

void BuildInstallerFromArchive(const std::string& setupPath, const std::string& stubPath,
                               const std::string& archivePath, const ProductData* product,
                               const ProductLife* life, bool seal) {
    CheckInstallerPath(setupPath);
    const StubImage stub = ReadStubImage(stubPath, product != nullptr);
    CheckNotTheStub(setupPath, stub);
    const std::optional<std::uint64_t> sealRoom = seal ? SealRoomOf(stub) : std::nullopt;
    CheckNotAnInput(setupPath, archivePath);
    {
        std::uint64_t size = 0;
        HostFile in = OpenRegularFile(archivePath, "rb", "read", size);
        std::uint8_t head[4] = {};
        bool qv = std::fread(head, 1, 4, in.get()) == 4 &&
                  (IsRecordMark(head, LocalHeaderMark) || IsRecordMark(head, CentralHeaderMark));
        if (!qv) throw PackError{archivePath + " is not a QV archive", ExitInput};
    }
    WriteInstaller(setupPath, stub, sealRoom, product, life, WorkOf({}, {archivePath}),
                   [&](std::FILE* out) { AppendFile(out, setupPath, archivePath); });
}

void CreateArchive(const std::string& archivePath, const std::vector<PackEntry>& entries,
                   PackMethod method, bool zipSignature) {
    BeginPackProgress(WorkOf(entries, {}));
    WriteOutput(archivePath, [&](std::FILE* out) {
        WriteArchive(out, archivePath, entries, method, zipSignature);
    });
    EndPackProgress();
}
