// Drives and DOS paths over host directories.
//
// State: for each drive A-Z (numbers 0-25) the absolute host directory it maps to (UTF-8, no
// trailing "/" except for "/" itself; empty when the drive does not exist), and the current
// drive's number. Read once from the environment and the working directory at start-up.
//
// DOS paths are code page 437 texts: "C:" and components separated by "\" (a "/" separates as
// well, as it does for DOS itself). Host paths are UTF-8 and use "/".
#include "platform/drives.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/codepage.h"
#include "platform/doserror.h"
#include "platform/program.h"

extern char** environ;

namespace {

constexpr int DriveCount = 26;
constexpr int DefaultDrive = 2;  // C:
constexpr const char* DriveVariablePrefix = "SFX_DRIVE_";

struct DriveState {
    bool known = false;                   // the map has been read
    std::string roots[DriveCount];        // host directory of each drive; empty: no such drive
    std::uint8_t current = DefaultDrive;  // the current drive's number
    int boundaryDrive = -1;               // the drive of the link boundary; -1: none set
    std::vector<std::string> boundary;    // its components, folded
};

DriveState Drives;

// The directories the last walks reached, kept open while a link boundary is set, so that the
// members of one directory are not each walked to from the drive's root (two opens, two
// fstats and two closes a level). A kept descriptor was opened by that walk, level by level
// through O_NOFOLLOW below the boundary, and an open descriptor goes on naming the directory it
// was opened on whatever later happens to the names on the way: a link put in the place of a
// level afterwards is never followed through it, and nothing created through it can land
// anywhere but in that directory. Only walks that found every level are kept; a directory made
// or a boundary set gives them all up, and so do the end of a pass and every wait for a key,
// after which a person may have changed the tree.
struct KeptDirectory {
    int drive = 0;                        // the drive the walk began at
    std::vector<std::string> components;  // the levels walked, as the full form names them
    int fd = -1;                          // the directory reached, open (O_PATH)
    std::string dirHost;                  // its host path
};

struct KeptDirectoryState {
    bool active = false;                 // a link boundary is set: walks are kept
    std::vector<KeptDirectory> entries;  // the most recently walked last
};

constexpr std::size_t MaxKeptDirectories = 8;  // the oldest is closed to make room

KeptDirectoryState Kept;

// Reads the drive map at the first use of any drive service.
void EnsureDrives() {
    if (!Drives.known) InitDrives();
}

// The host directory a variable's value names: absolute, relative ones taken from `cwd`.
std::string AbsoluteRoot(const std::string& value, const std::string& cwd) {
    std::string root = value[0] == '/' ? value : cwd.empty() ? std::string() : cwd + "/" + value;
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    return root;
}

// A host path with one more name below `dir`.
std::string HostJoin(const std::string& dir, const std::string& name) {
    return dir.back() == '/' ? dir + name : dir + "/" + name;
}

// "\" separates components, and so does "/", as for DOS itself.
bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

// The letters a-z in upper case; every other byte as it is.
char UpperAscii(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Splits a full-form path into its drive number and its components.
void SplitFullForm(const std::string& full, int& drive, std::vector<std::string>& components) {
    drive = full[0] - 'A';
    components.clear();
    std::size_t start = 3;  // behind "C:\"
    while (start <= full.size()) {
        std::size_t end = full.find('\\', start);
        if (end == std::string::npos) end = full.size();
        if (end > start) components.push_back(full.substr(start, end - start));
        start = end + 1;
    }
}

// Names folded for comparison: a-z as A-Z, every other byte exact.
std::string FoldName(const std::string& name) {
    std::string folded = name;
    for (char& c : folded) c = UpperAscii(c);
    return folded;
}

// A directory's names, each folded name with the first host name that has it, kept flat: the
// names' bytes one after another, and an open-addressed index over the entries. A directory
// that one installation fills with 10,000 files takes about 40 bytes a name this way, where a
// map of string pairs takes near 100, and the listing is the largest thing the installer holds.
struct NameTable {
    struct Entry {
        std::uint32_t at;            // where the folded name's bytes begin in `bytes`
        std::uint16_t foldedLength;  // its length
        std::uint16_t hostLength;    // the host name's, right behind it; 0: the same bytes
    };
    std::string bytes;                 // each entry's folded name, then its host name if other
    std::vector<Entry> entries;        // in the order added
    std::vector<std::uint32_t> slots;  // entry index + 1 by the folded name's hash; 0: empty

    // The folded name of an entry.
    std::string_view Folded(const Entry& entry) const {
        return std::string_view(bytes).substr(entry.at, entry.foldedLength);
    }
    // The host name of an entry.
    std::string_view Host(const Entry& entry) const {
        if (entry.hostLength == 0) return Folded(entry);
        return std::string_view(bytes).substr(entry.at + entry.foldedLength, entry.hostLength);
    }
    // The position of the slot that holds `folded`, or of the empty one where it would go.
    std::size_t SlotOf(std::string_view folded) const {
        const std::size_t mask = slots.size() - 1;
        std::size_t at = std::hash<std::string_view>{}(folded)&mask;
        while (slots[at] != 0 && Folded(entries[slots[at] - 1]) != folded) at = (at + 1) & mask;
        return at;
    }
    // The entry of `folded`; null when there is none.
    const Entry* Find(std::string_view folded) const {
        if (slots.empty()) return nullptr;
        std::uint32_t slot = slots[SlotOf(folded)];
        return slot == 0 ? nullptr : &entries[slot - 1];
    }
    // Appends the bytes of an entry for `folded` and `host`.
    Entry Store(std::string_view folded, std::string_view host) {
        Entry entry{static_cast<std::uint32_t>(bytes.size()),
                    static_cast<std::uint16_t>(folded.size()),
                    static_cast<std::uint16_t>(host == folded ? 0 : host.size())};
        bytes.append(folded);
        if (entry.hostLength != 0) bytes.append(host);
        return entry;
    }
    // Gives `folded` the host name `host` unless it has one that comes first in byte order.
    void Add(std::string_view folded, std::string_view host) {
        if (folded.size() > UINT16_MAX || host.size() > UINT16_MAX) return;
        // Twice as many slots as entries at least, so that probes stay short.
        if (2 * (entries.size() + 1) > slots.size()) {
            slots.assign(std::max<std::size_t>(16, 2 * slots.size()), 0);
            for (std::size_t i = 0; i < entries.size(); ++i) {
                slots[SlotOf(Folded(entries[i]))] = static_cast<std::uint32_t>(i + 1);
            }
        }
        std::uint32_t& slot = slots[SlotOf(folded)];
        if (slot == 0) {
            entries.push_back(Store(folded, host));
            slot = static_cast<std::uint32_t>(entries.size());
        } else if (host < Host(entries[slot - 1])) {
            entries[slot - 1] = Store(folded, host);
        }
    }
};

// Listings of the directories read so far, each kept while its directory is the same one with
// the same modification time, so that a path's walk from the drive's root reads each directory
// on the way once rather than once for every file installed below it. Entries this program
// adds itself are added to the kept listing as well.
struct DirListing {
    dev_t device = 0;  // the directory's identity and modification time when listed
    ino_t inode = 0;
    struct timespec modified = {};
    NameTable byName;  // folded name -> first host name
};

constexpr std::size_t MaxKeptListings = 64;  // beyond this the kept listings start afresh

std::unordered_map<std::string, DirListing> Listings;  // by host directory

// Adds one host entry to a listing: the first host name in byte order wins a name.
void AddListed(DirListing& listing, const std::string& host) {
    std::string converted;
    if (host == "." || host == ".." || !Utf8ToCp437(host, converted)) return;
    listing.byName.Add(FoldName(converted), host);
}

bool SameDirectory(const DirListing& listing, const struct stat& st) {
    return st.st_dev == listing.device && st.st_ino == listing.inode &&
           st.st_mtim.tv_sec == listing.modified.tv_sec &&
           st.st_mtim.tv_nsec == listing.modified.tv_nsec;
}

void KeepIdentity(DirListing& listing, const struct stat& st) {
    listing.device = st.st_dev;
    listing.inode = st.st_ino;
    listing.modified = st.st_mtim;
}

// The host name in the directory open as `dirFd` (host path `dir`) that the code page 437 name
// `name` finds: among the entries whose UTF-8 names convert and equal `name` without regard to
// case, the first in byte order. Empty when none does or the directory cannot be read.
std::string FindHostNameAt(int dirFd, const std::string& dir, const std::string& name) {
    struct stat st;
    if (fstat(dirFd, &st) != 0 || !S_ISDIR(st.st_mode)) return {};
    auto kept = Listings.find(dir);
    if (kept == Listings.end() || !SameDirectory(kept->second, st)) {
        if (kept != Listings.end()) Listings.erase(kept);
        // The listing reads through a descriptor of its own, so the walk's stays where it is.
        int listFd = openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (listFd < 0) return {};
        DIR* listing = fdopendir(listFd);
        if (listing == nullptr) {
            close(listFd);
            return {};
        }
        if (Listings.size() >= MaxKeptListings) Listings.clear();
        DirListing fresh;
        while (const dirent* entry = readdir(listing)) AddListed(fresh, entry->d_name);
        closedir(listing);
        KeepIdentity(fresh, st);
        kept = Listings.emplace(dir, std::move(fresh)).first;
    }
    const NameTable::Entry* entry = kept->second.byName.Find(FoldName(name));
    return entry == nullptr ? std::string() : std::string(kept->second.byName.Host(*entry));
}

// Opens a directory below `dirFd` (AT_FDCWD for a host path), not through a symbolic link when
// `noFollow`; retried when a signal interrupts it, unless the signal ends the program.
int OpenDirectoryAt(int dirFd, const std::string& name, bool noFollow) {
    // O_PATH: a directory that may be searched but not read is still a way through.
    int flags = O_PATH | O_DIRECTORY | O_CLOEXEC | (noFollow ? O_NOFOLLOW : 0);
    int fd;
    while ((fd = openat(dirFd, name.c_str(), flags)) < 0 && errno == EINTR) ProgramInterrupted();
    return fd;
}

// The same for a directory named by its host path.
std::string FindHostName(const std::string& dir, const std::string& name) {
    int fd = OpenDirectoryAt(AT_FDCWD, dir, false);
    if (fd < 0) return {};
    std::string found = FindHostNameAt(fd, dir, name);
    close(fd);
    return found;
}

// How many leading components of a path on `drive` are the link boundary and above it: the
// components from that index on lie below the boundary. The path's size (nothing below) when
// the path does not lie at or below the boundary.
std::size_t BoundaryDepth(int drive, const std::vector<std::string>& components) {
    const std::vector<std::string>& boundary = Drives.boundary;
    if (drive != Drives.boundaryDrive || components.size() <= boundary.size()) {
        return components.size();
    }
    for (std::size_t i = 0; i < boundary.size(); ++i) {
        if (FoldName(components[i]) != boundary[i]) return components.size();
    }
    return boundary.size();
}

// The kept directory a walk over the first `levels` components of a path on `drive` reached;
// null when none is kept.
KeptDirectory* FindKeptDirectory(int drive, const std::vector<std::string>& components,
                                 std::size_t levels) {
    for (auto it = Kept.entries.rbegin(); it != Kept.entries.rend(); ++it) {
        if (it->drive == drive && it->components.size() == levels &&
            std::equal(it->components.begin(), it->components.end(), components.begin())) {
            return &*it;
        }
    }
    return nullptr;
}

// Keeps the directory a whole walk reached while a link boundary is set; true when `fd` now
// belongs to the kept directories.
bool KeepDirectory(int drive, const std::vector<std::string>& components, std::size_t levels,
                   int fd, const std::string& dirHost) {
    if (!Kept.active) return false;
    if (Kept.entries.size() >= MaxKeptDirectories) {
        close(Kept.entries.front().fd);
        Kept.entries.erase(Kept.entries.begin());
    }
    Kept.entries.push_back(
        KeptDirectory{drive, {components.begin(), components.begin() + levels}, fd, dirHost});
    return true;
}

// Finds the entry of the path's last component in the directory `parent` holds open.
void FindParentLeaf(const std::vector<std::string>& components, std::size_t depth,
                    HostParent& parent) {
    if (components.empty()) return;
    std::string found = FindHostNameAt(parent.fd, parent.dirHost, components.back());
    parent.listed = !found.empty();
    parent.leaf = found.empty() ? Cp437ToUtf8(components.back()) : found;
    parent.confined = components.size() - 1 >= depth;
}

bool IsHostDirectory(const std::string& hostPath) {
    struct stat st;
    return stat(hostPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

void InitDrives() {
    if (Drives.known) return;
    Drives.known = true;
    char buffer[PATH_MAX];
    std::string cwd = getcwd(buffer, sizeof buffer) != nullptr ? buffer : "";
    bool anyVariable = false;
    const std::size_t prefixLength = std::strlen(DriveVariablePrefix);
    for (char** env = environ; env != nullptr && *env != nullptr; ++env) {
        std::string entry = *env;
        std::size_t equals = entry.find('=');
        if (equals == std::string::npos ||
            entry.compare(0, prefixLength, DriveVariablePrefix) != 0) {
            continue;
        }
        std::string letter = entry.substr(prefixLength, equals - prefixLength);
        std::string value = entry.substr(equals + 1);
        if (value.empty()) continue;  // an empty value counts as not set
        anyVariable = true;
        if (letter.size() != 1 || letter[0] < 'A' || letter[0] > 'Z') continue;
        Drives.roots[letter[0] - 'A'] = AbsoluteRoot(value, cwd);
    }
    if (!anyVariable) Drives.roots[DefaultDrive] = cwd;
    Drives.current = DefaultDrive;
    if (!DriveMapped(DefaultDrive)) {
        for (int drive = 0; drive < DriveCount; ++drive) {
            if (DriveMapped(drive)) {
                Drives.current = static_cast<std::uint8_t>(drive);
                break;
            }
        }
    }
}

bool DriveMapped(int drive) {
    EnsureDrives();
    return drive >= 0 && drive < DriveCount && !Drives.roots[drive].empty();
}

std::string DriveRoot(int drive) {
    return DriveMapped(drive) ? Drives.roots[drive] : std::string();
}

std::uint8_t GetCurrentDrive() {
    EnsureDrives();
    return Drives.current;
}

void SelectDrive(std::uint8_t drive) {
    if (DriveMapped(drive)) Drives.current = drive;
}

std::string ExpandPath(const std::string& path) {
    std::size_t pos = 0;
    char letter = static_cast<char>('A' + GetCurrentDrive());
    if (path.size() >= 2 && path[1] == ':' && UpperAscii(path[0]) >= 'A' &&
        UpperAscii(path[0]) <= 'Z') {
        letter = UpperAscii(path[0]);
        pos = 2;
    }
    // Every drive's current directory is its root, so a relative path starts there too.
    std::vector<std::string> components;
    while (pos <= path.size()) {
        std::size_t end = pos;
        while (end < path.size() && !IsSeparator(path[end])) ++end;
        std::string component = path.substr(pos, end - pos);
        if (component == "..") {
            if (!components.empty()) components.pop_back();  // never above the root
        } else if (!component.empty() && component != ".") {
            components.push_back(component);
        }
        pos = end + 1;
    }
    std::string full{letter, ':', '\\'};
    for (std::size_t i = 0; i < components.size(); ++i) {
        if (i > 0) full += '\\';
        full += components[i];
    }
    // A path that ends in a separator names a directory and keeps its final "\": its last
    // component is then empty (no name, no extension), as DOS has it.
    if (!components.empty() && !path.empty() && IsSeparator(path.back())) full += '\\';
    return full;
}

void SplitPath(const std::string& path, std::string& dir, std::string& name, std::string& ext) {
    std::size_t last = path.find_last_of("\\:");
    std::size_t nameStart = last == std::string::npos ? 0 : last + 1;
    dir = path.substr(0, nameStart);
    std::size_t dot = path.find('.', nameStart);
    if (dot == std::string::npos) dot = path.size();
    name = path.substr(nameStart, std::min<std::size_t>(dot - nameStart, 8));
    ext = path.substr(dot, 4);
}

bool HostPathOf(const std::string& dosPath, std::string& hostPath, bool& parentExists,
                std::uint16_t& error) {
    std::string full = ExpandPath(dosPath);
    int drive;
    std::vector<std::string> components;
    SplitFullForm(full, drive, components);
    // A NUL would end the host's name early and so name another file.
    if (!DriveMapped(drive) || full.find('\0') != std::string::npos) {
        error = DosPathNotFound;
        return false;
    }
    hostPath = Drives.roots[drive];
    parentExists = IsHostDirectory(hostPath);
    for (std::size_t i = 0; i < components.size(); ++i) {
        // Below a missing name nothing can be found, so the rest goes as written.
        std::string found = parentExists ? FindHostName(hostPath, components[i]) : std::string();
        hostPath = HostJoin(hostPath, found.empty() ? Cp437ToUtf8(components[i]) : found);
        if (i + 1 < components.size() && parentExists) parentExists = IsHostDirectory(hostPath);
    }
    // A final "\" stays a final "/", so that only a directory can answer to the path.
    if (!components.empty() && full.back() == '\\') hostPath += '/';
    error = 0;
    return true;
}

void SetLinkBoundary(const std::string& dosDir) {
    ForgetKeptDirectories();
    Kept.active = !dosDir.empty();
    Drives.boundaryDrive = -1;
    Drives.boundary.clear();
    if (dosDir.empty()) return;
    int drive;
    SplitFullForm(ExpandPath(dosDir), drive, Drives.boundary);
    for (std::string& component : Drives.boundary) component = FoldName(component);
    Drives.boundaryDrive = drive;
}

std::uint16_t OpenHostParent(const std::string& dosPath, HostParent& parent) {
    parent = HostParent{};
    std::string full = ExpandPath(dosPath);
    int drive;
    std::vector<std::string> components;
    SplitFullForm(full, drive, components);
    if (!DriveMapped(drive) || full.find('\0') != std::string::npos) return DosPathNotFound;
    parent.directoryOnly = !components.empty() && full.back() == '\\';
    const std::size_t depth = BoundaryDepth(drive, components);
    const std::size_t levels = components.empty() ? 0 : components.size() - 1;
    if (KeptDirectory* kept = FindKeptDirectory(drive, components, levels)) {
        parent.fd = kept->fd;
        parent.kept = true;
        parent.dirHost = kept->dirHost;
        FindParentLeaf(components, depth, parent);
        return 0;
    }
    // The drive's directory is the user's: it is followed as it is.
    int fd = OpenDirectoryAt(AT_FDCWD, Drives.roots[drive], false);
    if (fd < 0) return DosPathNotFound;
    std::string dir = Drives.roots[drive];
    for (std::size_t i = 0; i < levels; ++i) {
        std::string found = FindHostNameAt(fd, dir, components[i]);
        std::string name = found.empty() ? Cp437ToUtf8(components[i]) : found;
        const bool confined = i >= depth;
        int next = OpenDirectoryAt(fd, name, confined);
        if (next < 0) {
            struct stat st;
            parent.passesLink = confined &&
                                fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                                S_ISLNK(st.st_mode);
            close(fd);
            return DosPathNotFound;
        }
        close(fd);
        fd = next;
        dir = HostJoin(dir, name);
    }
    parent.fd = fd;
    parent.dirHost = dir;
    parent.kept = KeepDirectory(drive, components, levels, fd, dir);
    FindParentLeaf(components, depth, parent);
    return 0;
}

void CloseHostParent(HostParent& parent) {
    if (parent.fd >= 0 && !parent.kept) close(parent.fd);
    parent.fd = -1;
}

void ForgetKeptDirectories() {
    for (KeptDirectory& entry : Kept.entries) close(entry.fd);
    Kept.entries.clear();
}

void StopKeepingDirectories() {
    ForgetKeptDirectories();
    Kept.active = false;
}

bool PathPassesLink(const std::string& dosPath) {
    HostParent parent;
    if (OpenHostParent(dosPath, parent) != 0) return parent.passesLink;
    CloseHostParent(parent);
    return false;
}

std::uint16_t FindFirst(const std::string& dosPath, std::uint8_t mask, std::uint8_t& attr) {
    HostParent parent;
    if (std::uint16_t error = OpenHostParent(dosPath, parent); error != 0) return error;
    struct stat st;
    int result = parent.leaf.empty() ? -1
                                     : fstatat(parent.fd, parent.leaf.c_str(), &st,
                                               parent.confined ? AT_SYMLINK_NOFOLLOW : 0);
    int why = errno;
    CloseHostParent(parent);
    if (parent.leaf.empty()) return DosNoMoreFiles;  // a root is no entry of its own
    if (result != 0) return DosErrorCode(why, DosOperation::Find);
    if (S_ISDIR(st.st_mode)) {
        if ((mask & AttrDirectory) == 0) return DosNoMoreFiles;
        attr = AttrDirectory;
    } else {
        if (parent.directoryOnly) return DosPathNotFound;  // "X\" names a directory only
        attr = AttrArchive;
    }
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) attr |= AttrReadOnly;
    return 0;
}

std::uint16_t MakeDirectory(const std::string& dosPath) {
    HostParent parent;
    if (std::uint16_t error = OpenHostParent(dosPath, parent); error != 0) return error;
    if (parent.leaf.empty()) {
        CloseHostParent(parent);
        return DosAccessDenied;  // the root is there already
    }
    int result = mkdirat(parent.fd, parent.leaf.c_str(), 0777);
    int why = errno;
    if (result == 0) NoteHostEntryAdded(parent);
    CloseHostParent(parent);
    if (result != 0) return DosErrorCode(why, DosOperation::MakeDir);
    ForgetKeptDirectories();
    return 0;
}

void NoteHostEntryAdded(const HostParent& parent) {
    auto kept = Listings.find(parent.dirHost);
    if (kept == Listings.end()) return;
    // The directory's own descriptor: no path to look up again.
    struct stat st;
    if (fstat(parent.fd, &st) != 0 || st.st_dev != kept->second.device ||
        st.st_ino != kept->second.inode) {
        Listings.erase(kept);  // the directory is no longer the one listed
        return;
    }
    AddListed(kept->second, parent.leaf);
    KeepIdentity(kept->second, st);
}

void MapOnlyDrive(int drive, const std::string& hostDir) {
    Drives.known = true;
    ForgetKeptDirectories();
    char buffer[PATH_MAX];
    std::string cwd = getcwd(buffer, sizeof buffer) != nullptr ? buffer : "";
    for (std::string& root : Drives.roots) root.clear();
    Drives.roots[drive] = AbsoluteRoot(hostDir, cwd);
    Drives.current = static_cast<std::uint8_t>(drive);
}
