// DOS file services over POSIX descriptors.
//
// State: the result code of the last checked operation (0 when it succeeded), which IoResult
// hands out once. A DosFile is a host descriptor (-1 while closed) and the name it was opened
// under, and, for a file made below the link boundary, the directory and the host name it is
// still to take (its pending name); positions and sizes are byte offsets from the start of the
// file.
#include "platform/dosfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <utility>

#include "platform/codepage.h"
#include "platform/drives.h"
#include "platform/program.h"

namespace {

// The running image, which still reads after the installer's file was renamed or removed.
constexpr const char* RunningImage = "/proc/self/exe";

struct DosFileState {
    std::uint16_t ioResult = 0;  // code of the last checked operation
    bool maskKnown = false;      // the creation mask has been read
    std::uint16_t mask = 0;      // the process's umask
    bool unnamedOff = false;     // test-only: no O_TMPFILE files, hidden names instead
};

DosFileState Files;

// Opens `hostPath` into `file` with the given flags and sets the result code.
void OpenHost(DosFile& file, const std::string& name, const std::string& hostPath, int flags,
              DosOperation op) {
    if (file.fd >= 0) CloseFile(file);  // reopening a file closes it first
    int fd;
    while ((fd = WithRoomForDescriptor(
                [&] { return open(hostPath.c_str(), flags | O_CLOEXEC, 0666); })) < 0 &&
           errno == EINTR) {
        ProgramInterrupted();
    }
    if (fd < 0) {
        SetIoResult(DosErrorCode(errno, op));
        return;
    }
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        close(fd);  // a directory opens on the host but is no file to DOS
        SetIoResult(DosAccessDenied);
        return;
    }
    file.fd = fd;
    file.name = name;
    SetIoResult(0);
}

// Opens a file named by a DOS path through the drive map.
void OpenDosPath(DosFile& file, const std::string& dosPath, int flags, DosOperation op) {
    std::string hostPath;
    bool parentExists = false;
    std::uint16_t error = 0;
    if (!HostPathOf(dosPath, hostPath, parentExists, error)) {
        SetIoResult(error);
        return;
    }
    if (!parentExists) {  // a directory above the file is missing or is a file
        SetIoResult(DosPathNotFound);
        return;
    }
    OpenHost(file, dosPath, hostPath, flags, op);
}

// openat (a new file gets `mode` less the creation mask), retried when a signal interrupts it
// unless the signal ends the program, and when a kept directory can give way to it.
int OpenAt(int dirFd, const std::string& name, int flags, mode_t mode = 0666) {
    int fd;
    while ((fd = WithRoomForDescriptor(
                [&] { return openat(dirFd, name.c_str(), flags | O_CLOEXEC, mode); })) < 0 &&
           errno == EINTR) {
        ProgramInterrupted();
    }
    return fd;
}

// Writes on a descriptor opened with O_NONBLOCK wait as usual: the flag was for the open alone.
void WaitOnWrites(int fd) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
}

// Links the open file `fd` into the directory `dirFd` as `name`, which nothing may have yet.
// The descriptor itself serves where the process may link by descriptor (a privilege on most
// kernels); after one refusal the /proc entry is taken for the rest of the run.
int LinkOpenFile(int fd, int dirFd, const std::string& name) {
    static bool byDescriptor = true;
    if (byDescriptor) {
        if (linkat(fd, "", dirFd, name.c_str(), AT_EMPTY_PATH) == 0) return 0;
        if (errno != ENOENT && errno != EPERM && errno != EINVAL) return -1;
        byDescriptor = false;
    }
    char self[40];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    return linkat(AT_FDCWD, self, dirFd, name.c_str(), AT_SYMLINK_FOLLOW);
}

// The file that will replace the entry `parent.leaf` below the link boundary once it is
// complete: an unnamed file in the entry's directory (O_TMPFILE), so that an end nothing sees
// (SIGKILL, a power cut) leaves nothing behind, or, where the file system has no such files, one
// of a hidden name of its own (left in `pending`), made with `mode`. The entry itself is only
// looked at (unless the lookup did already): a directory there is refused. Never blocks and
// never follows a link. -1 with errno on failure.
int OpenReplacement(const HostParent& parent, mode_t mode, PendingName& pending) {
    // A name the listing does not hold is new (one that came meanwhile is looked at when the
    // file takes its name).
    std::uint32_t type = parent.leafType;
    bool seen = parent.looked;
    struct stat st;
    if (!seen && parent.listed &&
        fstatat(parent.fd, parent.leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        seen = true;
        type = st.st_mode & S_IFMT;
    }
    if (seen && type == S_IFDIR) {
        errno = EISDIR;
        return -1;
    }
    pending.lookedAt = seen;
    pending.taken = seen;
    if (!Files.unnamedOff) {
        int fd = OpenAt(parent.fd, ".", O_WRONLY | O_TMPFILE, mode);
        // Without unnamed files the call fails as if "." were no directory, or as unsupported.
        if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;
    }
    return UnderHiddenName(pending.hiddenLeaf, [&](const std::string& hidden) {
        return OpenAt(parent.fd, hidden, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, mode);
    });
}

// Moves the pending file from its hidden name to its own: over whatever has that name when
// `replace` (one rename), else only where nothing has it, an entry there kept and the hidden
// name removed. -1 with errno when the host refuses.
int RenameIntoPlace(const PendingName& pending, bool replace) {
    const int dirFd = pending.dir.fd;
    const char* hidden = pending.hiddenLeaf.c_str();
    const char* leaf = pending.dir.leaf.c_str();
    if (replace) return renameat(dirFd, hidden, dirFd, leaf);
    if (renameat2(dirFd, hidden, dirFd, leaf, RENAME_NOREPLACE) == 0) return 0;
    int result = -1;
    if (errno == EINVAL) {  // a file system without the flag: a link cannot replace either
        result = linkat(dirFd, hidden, dirFd, leaf, 0);
        if (result == 0) unlinkat(dirFd, hidden, 0);
    }
    if (result != 0 && errno == EEXIST) {
        unlinkat(dirFd, hidden, 0);  // the entry of the name stays
        return 0;
    }
    return result;
}

// Gives up a file's pending name: its hidden name removed, the directory given back.
void DropPendingName(PendingName& pending) {
    if (pending.dir.fd < 0) return;
    if (!pending.hiddenLeaf.empty()) unlinkat(pending.dir.fd, pending.hiddenLeaf.c_str(), 0);
    CloseHostParent(pending.dir);
    pending = PendingName{};
}

// Creates the file a DOS path names, or empties the file there, without following the entry's
// link and without waiting on a FIFO or device.
int CreateEntry(int dirFd, const std::string& name) {
    int fd = OpenAt(dirFd, name, O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK);
    if (fd < 0) return -1;
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        close(fd);
        errno = EISDIR;
        return -1;
    }
    WaitOnWrites(fd);
    return fd;
}

}  // namespace

std::string HiddenName() {
    static const long process = static_cast<long>(getpid());
    static unsigned count = 0;
    char name[48];
    std::snprintf(name, sizeof name, ".tavo-%ld-%u.part", process, ++count);
    return name;
}

std::uint16_t IoResult() {
    std::uint16_t code = Files.ioResult;
    Files.ioResult = 0;
    return code;
}

void SetIoResult(std::uint16_t code) {
    Files.ioResult = code;
}

void OpenArgZero(DosFile& file, const std::string& path) {
    if (path == ArgZero()) {
        OpenHost(file, path, RunningImage, O_RDONLY, DosOperation::Open);
    } else {
        OpenHost(file, path, Cp437ToUtf8(path), O_RDONLY, DosOperation::Open);
    }
}

void OpenForRead(DosFile& file, const std::string& dosPath) {
    OpenDosPath(file, dosPath, O_RDONLY, DosOperation::Open);
}

void CreateForWrite(DosFile& file, const std::string& dosPath, std::uint16_t mode) {
    if (file.fd >= 0) CloseFile(file);  // reopening a file closes it first
    HostParent parent;
    if (std::uint16_t error = OpenHostParent(dosPath, parent); error != 0) {
        SetIoResult(error);
        return;
    }
    PendingName pending;
    int fd = -1;
    int madeMode = -1;
    if (parent.leaf.empty() || parent.directoryOnly) {
        errno = EISDIR;  // a root, or a path that names a directory only
    } else if (parent.confined) {
        // The bits the file is made with are those fchmod less the mask would give, unless a
        // default ACL of the directory stands in for the mask.
        const mode_t bits = parent.defaultAcl ? 0666 : (mode & 0777);
        fd = OpenReplacement(parent, bits, pending);
        if (!parent.defaultAcl) madeMode = static_cast<int>(bits);
    } else {
        fd = CreateEntry(parent.fd, parent.leaf);
        if (fd >= 0) NoteHostEntryAdded(parent);
    }
    const int why = errno;
    if (fd >= 0 && parent.confined) {
        // The file holds its directory until it has its name: a kept one is lent, and stays
        // open while it is held even where the kept ones are given up meanwhile.
        pending.dir = std::move(parent);
        parent.fd = -1;
    }
    CloseHostParent(parent);
    if (fd < 0) {
        SetIoResult(DosErrorCode(why, DosOperation::Create));
        return;
    }
    file.fd = fd;
    file.name = dosPath;
    file.pending = std::move(pending);
    file.madeMode = madeMode;
    SetIoResult(0);
}

bool NameFile(DosFile& file, bool replace) {
    PendingName& pending = file.pending;
    if (file.fd < 0 || pending.dir.fd < 0) {
        SetIoResult(file.fd < 0 ? DosInvalidHandle : 0);
        return file.fd >= 0;
    }
    const int dirFd = pending.dir.fd;
    const char* leaf = pending.dir.leaf.c_str();
    int result = 0;
    if (pending.hiddenLeaf.empty()) {
        // A name seen taken goes straight to the replacing rename; one seen free, or not looked
        // at, is tried with a link, which takes only a free name.
        result = -1;
        errno = EEXIST;
        if (!(pending.taken && replace)) result = LinkOpenFile(file.fd, dirFd, leaf);
        struct stat st;
        if (result != 0 && errno == EEXIST && replace && !pending.lookedAt &&
            fstatat(dirFd, leaf, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode)) {
            errno = EISDIR;  // a directory that came meanwhile is never replaced
        }
        if (result != 0 && errno == EEXIST) {
            // Something has the name: the file is kept out of it, or given a hidden name first
            // and renamed over it, since a link never replaces.
            result = replace ? UnderHiddenName(pending.hiddenLeaf,
                                               [&](const std::string& hidden) {
                                                   return LinkOpenFile(file.fd, dirFd, hidden);
                                               })
                             : 0;
            if (result == 0 && replace) {
                result = renameat(dirFd, pending.hiddenLeaf.c_str(), dirFd, leaf);
                if (result == 0) pending.hiddenLeaf.clear();
            }
        }
    } else {
        result = RenameIntoPlace(pending, replace);
        if (result == 0) pending.hiddenLeaf.clear();
    }
    const int why = errno;
    if (result == 0 && !pending.taken) NoteHostEntryAdded(pending.dir);
    DropPendingName(pending);
    SetIoResult(result == 0 ? 0 : DosErrorCode(why, DosOperation::Create));
    errno = why;
    return result == 0;
}

void SetUnnamedFilesOff(bool off) {
    Files.unnamedOff = off;
}

void CloseFile(DosFile& file) {
    DropPendingName(file.pending);
    if (file.fd < 0) {
        SetIoResult(DosInvalidHandle);
        return;
    }
    // The descriptor is gone after close() whatever it answers, so it is never retried.
    int result = close(file.fd);
    file.fd = -1;
    file.madeMode = -1;
    SetIoResult(result == 0 ? 0 : DosErrorCode(errno, DosOperation::Close));
}

void SeekFileChecked(DosFile& file, std::int64_t position) {
    if (file.fd < 0) {
        SetIoResult(DosInvalidHandle);
        return;
    }
    off_t result = lseek(file.fd, static_cast<off_t>(position), SEEK_SET);
    SetIoResult(result < 0 ? DosErrorCode(errno, DosOperation::Seek) : 0);
}

std::uint32_t ReadBlock(DosFile& file, void* buffer, std::uint32_t count) {
    ProgramBusy();
    if (file.fd < 0) RunError(DosInvalidHandle);
    auto* bytes = static_cast<unsigned char*>(buffer);
    std::uint32_t done = 0;
    while (done < count) {
        ssize_t got = read(file.fd, bytes + done, count - done);
        if (got < 0) {
            if (errno == EINTR) {
                ProgramInterrupted();
                continue;
            }
            RunError(DosErrorCode(errno, DosOperation::Read));
        }
        if (got == 0) break;  // the end of the file
        done += static_cast<std::uint32_t>(got);
    }
    return done;
}

void WriteBlock(DosFile& file, const void* buffer, std::uint32_t count) {
    ProgramBusy();
    if (file.fd < 0) RunError(DosInvalidHandle);
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    std::uint32_t done = 0;
    while (done < count) {
        ssize_t put = write(file.fd, bytes + done, count - done);
        if (put < 0) {
            if (errno == EINTR) {
                ProgramInterrupted();
                continue;
            }
            RunError(DosErrorCode(errno, DosOperation::Write));
        }
        if (put == 0) RunError(DosDiskWriteError);  // nothing more fits
        done += static_cast<std::uint32_t>(put);
    }
}

void SeekFile(DosFile& file, std::int64_t position) {
    if (file.fd < 0) RunError(DosInvalidHandle);
    if (lseek(file.fd, static_cast<off_t>(position), SEEK_SET) < 0) {
        RunError(DosErrorCode(errno, DosOperation::Seek));
    }
}

std::int64_t FileSizeOf(DosFile& file) {
    if (file.fd < 0) RunError(DosInvalidHandle);
    struct stat st;
    if (fstat(file.fd, &st) != 0) RunError(DosErrorCode(errno, DosOperation::Seek));
    return static_cast<std::int64_t>(st.st_size);
}

std::int64_t FilePositionOf(DosFile& file) {
    if (file.fd < 0) RunError(DosInvalidHandle);
    off_t position = lseek(file.fd, 0, SEEK_CUR);
    if (position < 0) RunError(DosErrorCode(errno, DosOperation::Seek));
    return static_cast<std::int64_t>(position);
}

std::uint16_t CreationMask() {
    if (!Files.maskKnown) {
        mode_t mask = umask(0);  // the only way to read it is to set it, and set it back
        umask(mask);
        Files.mask = static_cast<std::uint16_t>(mask & 0777);
        Files.maskKnown = true;
    }
    return Files.mask;
}

bool SetFilePermissions(DosFile& file, std::uint16_t mode) {
    if (file.fd < 0) return false;
    if (file.madeMode >= 0 &&
        static_cast<mode_t>(file.madeMode) == static_cast<mode_t>(mode & 0777)) {
        return true;  // made with these bits, the mask taken off by the create itself
    }
    return fchmod(file.fd, static_cast<mode_t>(mode & 0777 & ~CreationMask())) == 0;
}

bool SetFileStamp(DosFile& file, DosStamp stamp) {
    std::time_t when;
    if (file.fd < 0 || !DosStampToHostTime(stamp, when)) return false;
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;  // the access time stays as it is
    times[1].tv_sec = when;
    times[1].tv_nsec = 0;
    return futimens(file.fd, times) == 0;
}
