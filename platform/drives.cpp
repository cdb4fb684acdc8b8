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
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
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
    bool known = false;                        // the map has been read
    std::string roots[DriveCount];             // host directory of each drive; empty: no such drive
    std::uint8_t current = DefaultDrive;       // the current drive's number
    int boundaryDrive = -1;                    // the drive of the link boundary; -1: none set
    std::vector<std::string> boundary;         // its components, folded
    std::vector<std::string> boundaryWritten;  // and as the full form wrote them
};

DriveState Drives;

// The directories the last walks reached, kept open while a link boundary is set, so that the
// members of one directory are not each walked to from the drive's root (two opens, two
// fstats and two closes a level). A kept descriptor was opened by that walk, level by level
// through O_NOFOLLOW below the boundary, and an open descriptor goes on naming the directory it
// was opened on whatever later happens to the names on the way: a link put in the place of a
// level afterwards is never followed through it, and nothing created through it can land
// anywhere but in that directory. Only walks that found every level are kept; a directory made
// gives them up, and so does every wait for a key, after which a person may have changed the
// tree. The boundary directory itself is one of them too, opened once at the pass's first walk
// below it and held to the pass's end: every walk below the boundary starts there, so renaming
// the destination and putting a link in its place sends nothing elsewhere.
// A kept directory that a caller holds (a HostParent, a file waiting for its name) stays open
// until it is given back; given up meanwhile, it is only taken out of the lookups and closed
// when the last holder gives it back. When the process runs out of descriptors the one used
// longest ago that nobody holds is closed to make room (GiveUpOldestKeptDirectory).
struct KeptDirectory {
    int drive = 0;                        // the drive the walk began at
    std::vector<std::string> components;  // the levels walked, as the full form names them
    int fd = -1;                          // the directory reached, open (O_PATH)
    std::string dirHost;                  // its host path
    DirIdentity identity;                 // its device and inode
    bool defaultAcl = false;              // it gives new entries a default ACL
    bool boundary = false;                // it is the link boundary's directory
    bool forgotten = false;               // given up, still held: closed when given back
    int holders = 0;                      // callers holding `fd`
    std::uint64_t lastUsed = 0;           // when a walk last took it (a running count)
};

struct KeptDirectoryState {
    bool active = false;                 // a link boundary is set: walks are kept
    std::vector<KeptDirectory> entries;  // in no particular order
    std::uint64_t uses = 0;              // the running count behind `lastUsed`
    std::uint64_t epoch = 1;             // raised whenever a person may have changed the tree
    DirIdentity boundary;                // the boundary directory's identity, once opened
};

constexpr std::size_t MaxKeptDirectories = 8;  // the one used longest ago is closed for room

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

// A directory's names, each folded name with the first host name that has it, kept flat: the
// names' bytes one after another, and an open-addressed index over the entries. A directory
// that one installation fills with 10,000 files takes about 40 bytes a name this way, where a
// map of string pairs takes near 100, and the listing is the largest thing the installer holds.
struct NameTable {
    struct Entry {
        std::uint32_t at;            // where the folded name's bytes begin in `bytes`
        std::uint16_t foldedLength;  // its length
        std::uint16_t hostLength;    // the host name's, right behind it; 0: the same bytes
        bool shared = false;         // another host name was met for the folded name too
        bool gone = false;           // the host name was removed and the folded name is free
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
        return slot == 0 || entries[slot - 1].gone ? nullptr : &entries[slot - 1];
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
            return;
        }
        Entry& entry = entries[slot - 1];
        if (entry.gone) {
            entry = Store(folded, host);
        } else if (host != Host(entry)) {
            if (host < Host(entry)) entry = Store(folded, host);
            entry.shared = true;
        }
    }
    // Takes the host name `host` of `folded` out; false when the table can no longer tell which
    // host name the folded name has (it had others), so that it must be read afresh.
    bool Remove(std::string_view folded, std::string_view host) {
        if (slots.empty()) return true;
        std::uint32_t slot = slots[SlotOf(folded)];
        if (slot == 0 || entries[slot - 1].gone) return true;
        Entry& entry = entries[slot - 1];
        if (Host(entry) != host) return true;  // a later one in byte order: the first stays
        if (entry.shared) return false;
        entry.gone = true;
        return true;
    }
};

// Listings of the directories read so far, by the directory's identity, so that a path's walk
// reads each directory on the way once rather than once for every file installed below it.
// Entries this program adds itself are added to the kept listing as well. Outside a pass a
// listing holds while its directory keeps its modification time. During a pass it holds for
// the whole stretch between two waits for a key whatever others change meanwhile: a name a
// busy directory gains from another process is met by the exact lookup and by the create's own
// refusal to pass over an entry, and only a name in another case made in that stretch is missed,
// as it would be had it come a moment after the listing was read.
struct DirListing {
    struct timespec modified = {};  // the directory's modification time when listed
    std::uint64_t epoch = 0;        // the pass's stretch it was last known good in
    NameTable byName;               // folded name -> first host name
};

// A listing's key: the directory's device and inode.
struct DirKey {
    std::uint64_t device;
    std::uint64_t inode;
    bool operator==(const DirKey&) const = default;
};

struct DirKeyHash {
    std::size_t operator()(const DirKey& key) const {
        return std::hash<std::uint64_t>{}(key.inode * 0x9E3779B97F4A7C15ull ^ key.device);
    }
};

constexpr std::size_t MaxKeptListings = 64;  // beyond this the kept listings start afresh

struct ListingState {
    std::unordered_map<DirKey, DirListing, DirKeyHash> byDirectory;
    std::uint64_t scans = 0;  // directories read through (a test hook)
};

ListingState Listings;

// Adds one host entry to a listing: the first host name in byte order wins a name.
void AddListed(DirListing& listing, const std::string& host) {
    std::string converted;
    if (host == "." || host == ".." || !Utf8ToCp437(host, converted)) return;
    listing.byName.Add(FoldName(converted), host);
}

// The identity of the directory open as `dirFd`, and its modification time; false when it
// cannot be read or is no directory.
bool ReadIdentity(int dirFd, DirIdentity& identity, struct timespec& modified) {
    struct stat st;
    if (fstat(dirFd, &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    identity.device = st.st_dev;
    identity.inode = st.st_ino;
    identity.known = true;
    modified = st.st_mtim;
    return true;
}

bool SameTime(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Whether a code page 437 name has a letter a-z: only such a name can have a variant in
// another case that comes before it in byte order ("A" < "a").
bool HasLowerAscii(const std::string& name) {
    return std::any_of(name.begin(), name.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

// Reads the directory open as `dirFd` into a fresh listing; false when it cannot be read.
bool ReadListing(int dirFd, DirListing& fresh) {
    // The listing reads through a descriptor of its own, so the walk's stays where it is.
    int listFd = WithRoomForDescriptor(
        [&] { return openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (listFd < 0) return false;
    DIR* listing = fdopendir(listFd);
    if (listing == nullptr) {
        close(listFd);
        return false;
    }
    ++Listings.scans;
    while (const dirent* entry = readdir(listing)) AddListed(fresh, entry->d_name);
    closedir(listing);
    return true;
}

// What a name found in a directory is.
struct NameFound {
    std::string host;        // the host name (found, or as written)
    bool exists = false;     // an entry has it
    bool looked = false;     // the entry itself was looked at: `type` says what it is
    std::uint32_t type = 0;  // its file type bits
};

// The host name in the directory open as `dirFd` that the code page 437 name `name` finds:
// among the entries whose UTF-8 names convert and equal `name` without regard to case, the
// first in byte order; the name as written when none does or the directory cannot be read. A
// listing kept in memory answers first; then the exact name is looked up, which is the answer
// when it exists and has no a-z (no other case comes before it); only where that fails is the
// directory read. `identity` is filled in when it is not known yet.
NameFound FindHostNameAt(int dirFd, DirIdentity& identity, const std::string& name) {
    NameFound found;
    found.host = Cp437ToUtf8(name);
    struct timespec modified = {};
    bool timeRead = false;
    // Outside a pass, and at a stretch's first look, the time tells whether the listing holds.
    auto readTime = [&] {
        timeRead = ReadIdentity(dirFd, identity, modified);
        return timeRead;
    };
    if (!identity.known && !readTime()) return found;
    const DirKey key{identity.device, identity.inode};
    auto kept = Listings.byDirectory.find(key);
    if (kept != Listings.byDirectory.end()) {
        DirListing& listing = kept->second;
        bool holds = Kept.active && listing.epoch == Kept.epoch;
        if (!holds && (timeRead || readTime()) && SameTime(listing.modified, modified)) {
            listing.epoch = Kept.active ? Kept.epoch : 0;
            holds = true;
        }
        if (holds) {
            if (const NameTable::Entry* entry = listing.byName.Find(FoldName(name))) {
                found.host = listing.byName.Host(*entry);
                found.exists = true;
            }
            return found;
        }
    }
    if (!HasLowerAscii(name)) {
        struct stat st;
        if (fstatat(dirFd, found.host.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
            found.exists = true;
            found.looked = true;
            found.type = st.st_mode & S_IFMT;
            return found;
        }
    }
    if (!timeRead && !readTime()) return found;
    if (Listings.byDirectory.size() >= MaxKeptListings) Listings.byDirectory.clear();
    DirListing fresh;
    if (!ReadListing(dirFd, fresh)) return found;
    fresh.modified = modified;
    fresh.epoch = Kept.active ? Kept.epoch : 0;
    DirListing& listing =
        Listings.byDirectory.insert_or_assign(key, std::move(fresh)).first->second;
    if (const NameTable::Entry* entry = listing.byName.Find(FoldName(name))) {
        found.host = listing.byName.Host(*entry);
        found.exists = true;
    }
    return found;
}

// Opens a directory below `dirFd` (AT_FDCWD for a host path), not through a symbolic link when
// `noFollow`; retried when a signal interrupts it, unless the signal ends the program, and when
// a kept directory can give way to it.
int OpenDirectoryAt(int dirFd, const std::string& name, bool noFollow) {
    // O_PATH: a directory that may be searched but not read is still a way through.
    int flags = O_PATH | O_DIRECTORY | O_CLOEXEC | (noFollow ? O_NOFOLLOW : 0);
    int fd;
    while ((fd = WithRoomForDescriptor([&] { return openat(dirFd, name.c_str(), flags); })) < 0 &&
           errno == EINTR) {
        ProgramInterrupted();
    }
    return fd;
}

// The same for a directory named by its host path.
std::string FindHostName(const std::string& dir, const std::string& name) {
    int fd = OpenDirectoryAt(AT_FDCWD, dir, false);
    if (fd < 0) return Cp437ToUtf8(name);
    DirIdentity identity;
    std::string found = FindHostNameAt(fd, identity, name).host;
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

// Closes a kept directory, or, while someone holds it, takes it out of the lookups so that the
// last holder closes it; true when it is gone from the list.
bool DropKept(std::size_t index) {
    KeptDirectory& entry = Kept.entries[index];
    if (entry.holders > 0) {
        entry.forgotten = true;
        return false;
    }
    close(entry.fd);
    Kept.entries.erase(Kept.entries.begin() + static_cast<std::ptrdiff_t>(index));
    return true;
}

// Gives up the kept directories; the boundary's too when `boundaryToo`.
void DropKeptDirectories(bool boundaryToo) {
    for (std::size_t i = Kept.entries.size(); i-- > 0;) {
        if (!Kept.entries[i].boundary || boundaryToo) DropKept(i);
    }
}

// Takes a kept directory for a caller: counted as held and as just used.
void HoldKept(KeptDirectory& entry, HostParent& parent) {
    ++entry.holders;
    entry.lastUsed = ++Kept.uses;
    parent.fd = entry.fd;
    parent.kept = true;
    parent.dirHost = entry.dirHost;
    parent.identity = entry.identity;
    parent.defaultAcl = entry.defaultAcl;
}

// The kept directory a walk over the first `levels` components of a path on `drive` reached;
// null when none is kept.
KeptDirectory* FindKeptDirectory(int drive, const std::vector<std::string>& components,
                                 std::size_t levels) {
    for (KeptDirectory& entry : Kept.entries) {
        if (!entry.forgotten && !entry.boundary && entry.drive == drive &&
            entry.components.size() == levels &&
            std::equal(entry.components.begin(), entry.components.end(), components.begin())) {
            return &entry;
        }
    }
    return nullptr;
}

// Whether the directory open as `fd` gives the entries made in it a default ACL, under which
// the mode an open gives a new file is not the mode fchmod less the umask would give it. Where
// the answer cannot be had it may.
bool HasDefaultAcl(int fd) {
    char self[40];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    return !(getxattr(self, "system.posix_acl_default", nullptr, 0) < 0 && errno == ENODATA);
}

// Adds a directory to the kept ones while a link boundary is set, making room first; null when
// none are kept.
KeptDirectory* KeepDirectory(int drive, const std::vector<std::string>& components,
                             std::size_t levels, int fd, const std::string& dirHost,
                             const DirIdentity& identity) {
    if (!Kept.active) return nullptr;
    std::size_t live = 0;
    for (const KeptDirectory& entry : Kept.entries) live += entry.forgotten ? 0 : 1;
    if (live >= MaxKeptDirectories) GiveUpOldestKeptDirectory();
    KeptDirectory entry;
    entry.drive = drive;
    entry.components.assign(components.begin(), components.begin() + levels);
    entry.fd = fd;
    entry.dirHost = dirHost;
    entry.identity = identity;
    entry.defaultAcl = HasDefaultAcl(fd);
    Kept.entries.push_back(std::move(entry));
    return &Kept.entries.back();
}

// The boundary's directory, open and kept for the rest of the pass: walked to from its drive's
// root at the first path below it (the way up to it is the user's, followed as it is). Null
// when no link boundary is set or it cannot be opened.
KeptDirectory* BoundaryDirectory() {
    for (KeptDirectory& entry : Kept.entries) {
        if (entry.boundary && !entry.forgotten) return &entry;
    }
    if (!Kept.active || Drives.boundaryDrive < 0 || !DriveMapped(Drives.boundaryDrive)) {
        return nullptr;
    }
    std::string dir = Drives.roots[Drives.boundaryDrive];
    int fd = OpenDirectoryAt(AT_FDCWD, dir, false);
    DirIdentity identity;
    for (std::size_t i = 0; fd >= 0 && i < Drives.boundaryWritten.size(); ++i) {
        const std::string name = FindHostNameAt(fd, identity, Drives.boundaryWritten[i]).host;
        int next = OpenDirectoryAt(fd, name, false);
        close(fd);
        fd = next;
        identity = DirIdentity{};
        dir = HostJoin(dir, name);
    }
    // Opened again after giving way, it must be the directory the pass began with: a directory
    // put in its place meanwhile is not the user's choice.
    struct timespec modified;
    if (fd < 0 || !ReadIdentity(fd, identity, modified) ||
        (Kept.boundary.known &&
         (identity.device != Kept.boundary.device || identity.inode != Kept.boundary.inode))) {
        if (fd >= 0) close(fd);
        return nullptr;
    }
    Kept.boundary = identity;
    KeptDirectory* entry = KeepDirectory(Drives.boundaryDrive, Drives.boundaryWritten,
                                         Drives.boundaryWritten.size(), fd, dir, identity);
    entry->boundary = true;
    return entry;
}

// Finds the entry of the path's last component in the directory `parent` holds open.
void FindParentLeaf(const std::vector<std::string>& components, std::size_t depth,
                    HostParent& parent) {
    if (components.empty()) return;
    NameFound found = FindHostNameAt(parent.fd, parent.identity, components.back());
    parent.listed = found.exists;
    parent.leaf = std::move(found.host);
    parent.looked = found.looked;
    parent.leafType = found.type;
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
        hostPath = HostJoin(hostPath, parentExists ? FindHostName(hostPath, components[i])
                                                   : Cp437ToUtf8(components[i]));
        if (i + 1 < components.size() && parentExists) parentExists = IsHostDirectory(hostPath);
    }
    // A final "\" stays a final "/", so that only a directory can answer to the path.
    if (!components.empty() && full.back() == '\\') hostPath += '/';
    error = 0;
    return true;
}

void SetLinkBoundary(const std::string& dosDir) {
    DropKeptDirectories(true);
    ++Kept.epoch;
    Kept.boundary = DirIdentity{};
    Kept.active = !dosDir.empty();
    Drives.boundaryDrive = -1;
    Drives.boundary.clear();
    Drives.boundaryWritten.clear();
    if (dosDir.empty()) return;
    int drive;
    SplitFullForm(ExpandPath(dosDir), drive, Drives.boundaryWritten);
    Drives.boundary = Drives.boundaryWritten;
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
        HoldKept(*kept, parent);
        FindParentLeaf(components, depth, parent);
        return 0;
    }
    // Below the boundary the walk starts at the boundary's own directory, held for the pass;
    // the drive's directory and the way to the boundary are the user's, followed as they are.
    std::size_t from = 0;
    int fd = -1;
    bool walkOwnsFd = true;  // `fd` is the walk's own, to be closed when it moves on
    HostParent start;        // else the boundary's, held so that it cannot give way under the walk
    std::string dir = Drives.roots[drive];
    DirIdentity identity;
    if (depth < components.size() && Kept.active) {
        KeptDirectory* boundary = BoundaryDirectory();
        if (boundary == nullptr) return DosPathNotFound;
        if (levels == depth) {
            HoldKept(*boundary, parent);
            FindParentLeaf(components, depth, parent);
            return 0;
        }
        from = depth;
        HoldKept(*boundary, start);
        fd = start.fd;
        walkOwnsFd = false;
        dir = boundary->dirHost;
        identity = boundary->identity;
    } else {
        fd = OpenDirectoryAt(AT_FDCWD, dir, false);
        if (fd < 0) return DosPathNotFound;
    }
    for (std::size_t i = from; i < levels; ++i) {
        const std::string name = FindHostNameAt(fd, identity, components[i]).host;
        const bool confined = i >= depth;
        int next = OpenDirectoryAt(fd, name, confined);
        if (next < 0) {
            struct stat st;
            parent.passesLink = confined &&
                                fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                                S_ISLNK(st.st_mode);
            walkOwnsFd ? static_cast<void>(close(fd)) : CloseHostParent(start);
            return DosPathNotFound;
        }
        walkOwnsFd ? static_cast<void>(close(fd)) : CloseHostParent(start);
        fd = next;
        walkOwnsFd = true;
        identity = DirIdentity{};
        dir = HostJoin(dir, name);
    }
    // A kept directory is known by its identity, read once here rather than at each lookup.
    struct timespec modified;
    if (Kept.active && !identity.known) ReadIdentity(fd, identity, modified);
    if (KeptDirectory* kept = identity.known
                                  ? KeepDirectory(drive, components, levels, fd, dir, identity)
                                  : nullptr) {
        HoldKept(*kept, parent);
    } else {
        parent.fd = fd;
        parent.dirHost = dir;
        parent.identity = identity;
    }
    FindParentLeaf(components, depth, parent);
    return 0;
}

void CloseHostParent(HostParent& parent) {
    if (parent.fd < 0) return;
    if (!parent.kept) {
        close(parent.fd);
        parent.fd = -1;
        return;
    }
    for (std::size_t i = 0; i < Kept.entries.size(); ++i) {
        KeptDirectory& entry = Kept.entries[i];
        if (entry.fd != parent.fd || entry.holders == 0) continue;
        if (--entry.holders == 0 && entry.forgotten) DropKept(i);
        break;
    }
    parent.fd = -1;
}

bool GiveUpOldestKeptDirectory() {
    // The boundary's directory goes last: opened again, it is checked to be the same one.
    std::size_t oldest = Kept.entries.size();
    for (std::size_t i = 0; i < Kept.entries.size(); ++i) {
        const KeptDirectory& entry = Kept.entries[i];
        if (entry.holders > 0) continue;
        if (oldest == Kept.entries.size() ||
            std::pair(entry.boundary, entry.lastUsed) <
                std::pair(Kept.entries[oldest].boundary, Kept.entries[oldest].lastUsed)) {
            oldest = i;
        }
    }
    return oldest < Kept.entries.size() && DropKept(oldest);
}

std::uint64_t DirectoryScanCount() {
    return Listings.scans;
}

void ForgetKeptDirectories() {
    DropKeptDirectories(false);
    ++Kept.epoch;
}

void StopKeepingDirectories() {
    DropKeptDirectories(true);
    ++Kept.epoch;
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
    DropKeptDirectories(false);
    return 0;
}

namespace {

// The kept listing of the directory `parent` holds open, or null when there is none.
DirListing* ListingOf(const HostParent& parent) {
    if (!parent.identity.known) return nullptr;  // never listed: nothing to keep current
    auto kept = Listings.byDirectory.find(DirKey{parent.identity.device, parent.identity.inode});
    return kept == Listings.byDirectory.end() ? nullptr : &kept->second;
}

// After this program changed the directory `parent` holds open: outside a pass the listing holds
// by the directory's time, which the change just moved; during one it holds for the stretch and
// needs no look at the directory.
void KeepListingTime(const HostParent& parent, DirListing& listing) {
    if (Kept.active && listing.epoch == Kept.epoch) return;
    DirIdentity identity;
    struct timespec modified;
    if (!ReadIdentity(parent.fd, identity, modified) || identity.device != parent.identity.device ||
        identity.inode != parent.identity.inode) {
        Listings.byDirectory.erase(DirKey{parent.identity.device, parent.identity.inode});
        return;
    }
    listing.modified = modified;
}

}  // namespace

std::string FoldName(const std::string& name) {
    std::string folded = name;
    for (char& c : folded) c = UpperAscii(c);
    return folded;
}

void NoteHostEntryAdded(const HostParent& parent) {
    DirListing* listing = ListingOf(parent);
    if (listing == nullptr) return;
    AddListed(*listing, parent.leaf);
    KeepListingTime(parent, *listing);
}

void NoteHostEntryRemoved(const HostParent& parent) {
    DirListing* listing = ListingOf(parent);
    if (listing == nullptr) return;
    std::string converted;
    if (Utf8ToCp437(parent.leaf, converted) &&
        !listing->byName.Remove(FoldName(converted), parent.leaf)) {
        Listings.byDirectory.erase(DirKey{parent.identity.device, parent.identity.inode});
        return;
    }
    KeepListingTime(parent, *listing);
}

void MapOnlyDrive(int drive, const std::string& hostDir) {
    Drives.known = true;
    DropKeptDirectories(true);
    char buffer[PATH_MAX];
    std::string cwd = getcwd(buffer, sizeof buffer) != nullptr ? buffer : "";
    for (std::string& root : Drives.roots) root.clear();
    Drives.roots[drive] = AbsoluteRoot(hostDir, cwd);
    Drives.current = static_cast<std::uint8_t>(drive);
}
