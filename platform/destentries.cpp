// The entry operations below the destination, each on the directory descriptor that
// OpenHostParent walks to, so that the last component is the only name the host looks up.
#include "platform/destentries.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/dosfile.h"
#include "platform/drives.h"
#include "platform/smallfile.h"

namespace {

// The parent of the entry a path names, open, with its leaf; false (errno set) when the way
// there is missing, passes a link below the boundary, or names a root.
bool OpenParentOf(const std::string& dosPath, HostParent& parent) {
    if (OpenHostParent(dosPath, parent) != 0) {
        errno = parent.passesLink ? ELOOP : ENOENT;
        return false;
    }
    if (parent.leaf.empty()) {
        CloseHostParent(parent);
        errno = EISDIR;
        return false;
    }
    return true;
}

}  // namespace

bool StatEntry(const std::string& dosPath, struct stat& status) {
    HostParent parent;
    if (!OpenParentOf(dosPath, parent)) return false;
    const bool found = fstatat(parent.fd, parent.leaf.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
    CloseHostParent(parent);
    return found;
}

int OpenEntryForRead(const std::string& dosPath) {
    HostParent parent;
    if (!OpenParentOf(dosPath, parent)) return -1;
    int fd = openat(parent.fd, parent.leaf.c_str(),
                    O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    CloseHostParent(parent);
    struct stat status;
    if (fd >= 0 && (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))) {
        close(fd);
        errno = EINVAL;
        return -1;
    }
    return fd;
}

bool ReadEntryText(const std::string& dosPath, std::size_t limit, std::string& bytes) {
    int fd = OpenEntryForRead(dosPath);
    if (fd < 0) return false;
    // One byte past the limit tells a file that is larger.
    const bool ok = ReadSmallOpenFile(fd, limit + 1, bytes) && bytes.size() <= limit;
    close(fd);
    return ok;
}

bool ListEntryNames(const std::string& dosPath, std::vector<std::string>& names) {
    HostParent parent;
    if (!OpenParentOf(dosPath, parent)) return false;
    int fd =
        openat(parent.fd, parent.leaf.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    CloseHostParent(parent);
    if (fd < 0) return false;
    DIR* dir = fdopendir(fd);
    if (dir == nullptr) {
        close(fd);
        return false;
    }
    names.clear();
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
    return true;
}

int RemoveEntry(const std::string& dosPath, bool directory) {
    HostParent parent;
    if (!OpenParentOf(dosPath, parent)) return errno;
    const int result = unlinkat(parent.fd, parent.leaf.c_str(), directory ? AT_REMOVEDIR : 0);
    const int why = result == 0 ? 0 : errno;
    // The drive map's listing of the directory must no longer hold the name; a directory
    // removed may itself be one the map keeps open, so then every kept one is given up.
    if (result == 0) NoteHostEntryRemoved(parent);
    CloseHostParent(parent);
    if (result == 0 && directory) ForgetKeptDirectories();
    return why;
}

int ReplaceEntryWith(const std::string& dosPath, const std::string& bytes, std::uint16_t mode) {
    HostParent parent;
    if (!OpenParentOf(dosPath, parent)) return errno;
    // Under a hidden name of its own, so that no entry of another's is met or removed.
    std::string temporary;
    int fd = UnderHiddenName(temporary, [&](const std::string& hidden) {
        return openat(parent.fd, hidden.c_str(),
                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    });
    int why = fd < 0 ? errno : 0;
    for (std::size_t done = 0; fd >= 0 && why == 0 && done < bytes.size();) {
        ssize_t wrote = write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0)
            why = wrote < 0 ? errno : EIO;
        else
            done += static_cast<std::size_t>(wrote);
    }
    if (fd >= 0 && why == 0 && fsync(fd) != 0) why = errno;
    if (fd >= 0 && close(fd) != 0 && why == 0) why = errno;
    if (why == 0 && renameat(parent.fd, temporary.c_str(), parent.fd, parent.leaf.c_str()) != 0)
        why = errno;
    if (why != 0 && fd >= 0) unlinkat(parent.fd, temporary.c_str(), 0);
    if (why == 0) NoteHostEntryAdded(parent);
    CloseHostParent(parent);
    return why;
}
