// DOS file services over POSIX descriptors.
//
// State: the result code of the last checked operation (0 when it succeeded), which IoResult
// hands out once. A DosFile is a host descriptor (-1 while closed) and the name it was opened
// under; positions and sizes are byte offsets from the start of the file.
#include "platform/dosfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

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
};

DosFileState Files;

// Opens `hostPath` into `file` with the given flags and sets the result code.
void OpenHost(DosFile& file, const std::string& name, const std::string& hostPath, int flags,
              DosOperation op) {
    if (file.fd >= 0) CloseFile(file);  // reopening a file closes it first
    int fd;
    while ((fd = open(hostPath.c_str(), flags | O_CLOEXEC, 0666)) < 0 && errno == EINTR) {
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

// openat, retried when a signal interrupts it unless the signal ends the program.
int OpenAt(int dirFd, const std::string& name, int flags) {
    int fd;
    while ((fd = openat(dirFd, name.c_str(), flags | O_CLOEXEC, 0666)) < 0 && errno == EINTR) {
        ProgramInterrupted();
    }
    return fd;
}

// Writes on a descriptor opened with O_NONBLOCK wait as usual: the flag was for the open alone.
void WaitOnWrites(int fd) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
}

// A new regular file in place of the entry `name` below the link boundary: whatever is there
// (a symbolic link, a FIFO, a device, a socket, a file with other links, an ordinary file) is
// removed and a file created that nothing else names, so that no write reaches the entry's
// target or other names. Where the directory refuses the removal, an ordinary single-link file
// is opened in place. A file the user may not write, as on DOS, and a directory are refused.
// Never blocks and never follows a link. -1 with errno on failure.
int ReplaceEntry(int dirFd, const std::string& name) {
    // A create that must make a new entry opens nothing that could block.
    const int createFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW;
    // Most names are new: the exclusive create makes them at once, and where any entry has the
    // name (a dangling link too) it fails with EEXIST and the entry is looked at.
    int fd = OpenAt(dirFd, name, createFlags);
    if (fd >= 0 || errno != EEXIST) return fd;
    struct stat st;
    if (fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return errno == ENOENT ? OpenAt(dirFd, name, createFlags) : -1;
    }
    if (S_ISDIR(st.st_mode)) {
        errno = EISDIR;
        return -1;
    }
    const bool ordinary = S_ISREG(st.st_mode);
    if (ordinary && faccessat(dirFd, name.c_str(), W_OK, AT_EACCESS) != 0) return -1;
    if (unlinkat(dirFd, name.c_str(), 0) == 0) return OpenAt(dirFd, name, createFlags);
    if (!ordinary || st.st_nlink != 1) return -1;
    fd = OpenAt(dirFd, name, O_WRONLY | O_TRUNC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return -1;
    // The entry may have changed since it was looked at: only the same kind of file will do.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1) {
        close(fd);
        errno = EACCES;
        return -1;
    }
    WaitOnWrites(fd);
    return fd;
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

void CreateForWrite(DosFile& file, const std::string& dosPath) {
    if (file.fd >= 0) CloseFile(file);  // reopening a file closes it first
    HostParent parent;
    if (std::uint16_t error = OpenHostParent(dosPath, parent); error != 0) {
        SetIoResult(error);
        return;
    }
    int fd = -1;
    if (parent.leaf.empty() || parent.directoryOnly) {
        errno = EISDIR;  // a root, or a path that names a directory only
    } else {
        fd = parent.confined ? ReplaceEntry(parent.fd, parent.leaf)
                             : CreateEntry(parent.fd, parent.leaf);
    }
    int why = errno;
    if (fd >= 0) NoteHostEntryAdded(parent);
    CloseHostParent(parent);
    if (fd < 0) {
        SetIoResult(DosErrorCode(why, DosOperation::Create));
        return;
    }
    file.fd = fd;
    file.name = dosPath;
    SetIoResult(0);
}

void CloseFile(DosFile& file) {
    if (file.fd < 0) {
        SetIoResult(DosInvalidHandle);
        return;
    }
    // The descriptor is gone after close() whatever it answers, so it is never retried.
    int result = close(file.fd);
    file.fd = -1;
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
