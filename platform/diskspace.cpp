// Room on the destination's file system. Keeps no state: every answer is asked of the host
// (statvfs for the file system, fstatat through the drive map for an entry). Sizes are bytes.
#include "platform/diskspace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cerrno>

#include "platform/drives.h"

namespace {

// Bytes of a file system's count of units.
std::uint64_t UnitsToBytes(std::uint64_t units, std::uint64_t unit) {
    return unit != 0 && units > UINT64_MAX / unit ? UINT64_MAX : units * unit;
}

}  // namespace

bool DiskRoomOf(const std::string& dosDir, DiskRoom& room) {
    room = DiskRoom{};
    std::string host;
    bool parentExists = false;
    std::uint16_t error = 0;
    if (!HostPathOf(dosDir, host, parentExists, error)) return false;
    while (host.size() > 1 && host.back() == '/') host.pop_back();
    struct statvfs fs;
    // A destination not made yet lies on the file system of the nearest directory above it.
    while (statvfs(host.c_str(), &fs) != 0) {
        if ((errno != ENOENT && errno != ENOTDIR) || host.size() <= 1) return false;
        std::size_t slash = host.find_last_of('/');
        if (slash == std::string::npos) return false;
        host.erase(slash == 0 ? 1 : slash);
        ++room.missingLevels;
    }
    room.blockSize = fs.f_frsize != 0 ? fs.f_frsize : fs.f_bsize;
    if (room.blockSize == 0) room.blockSize = 1;
    room.freeBytes = UnitsToBytes(fs.f_bavail, room.blockSize);
    room.entriesCounted = fs.f_files != 0;
    room.freeEntries = fs.f_favail;
    return true;
}

EntryRoom LookUpEntry(const std::string& dosPath) {
    EntryRoom entry;
    HostParent parent;
    if (OpenHostParent(dosPath, parent) != 0) return entry;
    struct stat st;
    if (!parent.leaf.empty() && fstatat(parent.fd, parent.leaf.c_str(), &st,
                                        parent.confined ? AT_SYMLINK_NOFOLLOW : 0) == 0) {
        entry.exists = true;
        entry.directory = S_ISDIR(st.st_mode);
        entry.regular = S_ISREG(st.st_mode);
        // st_blocks counts 512-byte units whatever the file system's own unit.
        if (entry.regular)
            entry.usedBytes = UnitsToBytes(static_cast<std::uint64_t>(st.st_blocks), 512);
    }
    CloseHostParent(parent);
    return entry;
}
