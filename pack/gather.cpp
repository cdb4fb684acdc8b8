// Gathering files: each directory is read with opendir and walked below in byte order of its
// members' relative names. A symbolic link to a file is packed as the file it names, and says so
// on stderr; a link to a directory and a dangling link are passed over, and say so too. Two
// inputs that would give the same member name, as the installer compares names, are refused.
// Each entry records its file's permission bits (rwxrwxrwx) for an ASi Unix field.
#include "pack/gather.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>

#include "payload/unixmode.h"
#include "platform/codepage.h"
#include "platform/dostime.h"

namespace {

[[noreturn]] void CannotRead(const std::string& path, const std::string& why) {
    throw PackError{"cannot read " + path + ": " + why, ExitInput};
}

// A note on stderr about an input that is not packed as it stands; the path named in it is
// shown as every host name is.
void Note(const std::string& what, const std::string& path, const std::string& why) {
    std::fprintf(stderr, "sfxpack: %s%s%s\n", what.c_str(), ShownName(path, NameSet::Host).c_str(),
                 why.c_str());
}

// The entry for one regular file under its UTF-8 member name.
PackEntry EntryFor(const std::string& hostPath, const std::string& utf8Name) {
    struct stat st;
    if (stat(hostPath.c_str(), &st) != 0) FailOnFile("read", hostPath);
    PackEntry entry;
    entry.hostPath = hostPath;
    if (!Utf8ToCp437(utf8Name, entry.name)) {
        throw PackError{ShownName(hostPath, NameSet::Host) + ": the name " +
                            ShownName(utf8Name, NameSet::Host) +
                            " cannot be written in code page 437",
                        ExitInput};
    }
    // Every name is checked before anything is written.
    if (std::string problem = MemberNameProblem(entry.name); !problem.empty()) {
        throw PackError{hostPath + ": " + problem, ExitInput};
    }
    entry.stamp = HostTimeToDosStamp(st.st_mtime);
    entry.recordMode = true;
    entry.mode = static_cast<std::uint16_t>(UnixRegularFile | (st.st_mode & UnixPermissionBits));
    return entry;
}

// Refuses an output that would take the place of one of the files to pack: the file would be
// lost, or packed into itself.
void CheckNotTheOutput(const std::string& path, const struct stat& file,
                       const std::string& outputPath) {
    struct stat output;
    if (!outputPath.empty() && stat(outputPath.c_str(), &output) == 0 &&
        output.st_dev == file.st_dev && output.st_ino == file.st_ino) {
        throw PackError{"the output " + outputPath + " is one of the files to pack (" + path +
                            "); write it elsewhere",
                        ExitInput};
    }
}

// Adds the regular files below `dir` (host path) to `names`, as paths relative to the walk's
// top `prefix` with "/" between components. The deepest path that cannot be read is named.
void WalkDirectory(const std::string& dir, const std::string& prefix, const std::string& outputPath,
                   std::vector<std::string>& names) {
    DIR* listing = opendir(dir.c_str());
    if (listing == nullptr) CannotRead(dir, std::strerror(errno));
    std::vector<std::string> children;
    errno = 0;
    while (const dirent* entry = readdir(listing)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") children.push_back(name);
        errno = 0;
    }
    int why = errno;
    closedir(listing);
    if (why != 0) CannotRead(dir, std::strerror(why));
    std::sort(children.begin(), children.end());
    for (const std::string& child : children) {
        std::string path = dir + "/" + child;
        std::string relative = prefix + child;
        struct stat st;
        if (lstat(path.c_str(), &st) != 0) CannotRead(path, std::strerror(errno));
        if (S_ISLNK(st.st_mode)) {
            if (stat(path.c_str(), &st) != 0) {
                Note("skipping ", path,
                     std::string(": a link to nothing (") + std::strerror(errno) + ")");
                continue;
            }
            if (S_ISDIR(st.st_mode)) {
                Note("skipping ", path, ": a link to a directory");
                continue;
            }
            if (S_ISREG(st.st_mode)) Note("packing the file that ", path, " points to");
        }
        if (S_ISDIR(st.st_mode)) {
            WalkDirectory(path, relative + "/", outputPath, names);
        } else if (S_ISREG(st.st_mode)) {
            CheckNotTheOutput(path, st, outputPath);
            names.push_back(relative);
        }
    }
}

// A member name as the installer compares it: "/" as "\", a-z as A-Z.
std::string InstallerKey(const std::string& name) {
    std::string key = name;
    for (char& c : key) {
        if (c == '/') c = '\\';
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return key;
}

// Refuses two entries that the installer would take for the same member: the second would
// overwrite the first.
void CheckNamesDistinct(const std::vector<PackEntry>& entries) {
    std::map<std::string, const PackEntry*> seen;
    for (const PackEntry& entry : entries) {
        auto [it, added] = seen.emplace(InstallerKey(entry.name), &entry);
        if (!added) {
            throw PackError{ShownName(it->second->hostPath, NameSet::Host) + " and " +
                                ShownName(entry.hostPath, NameSet::Host) +
                                " would both be the member " +
                                ShownName(entry.name, NameSet::Cp437),
                            ExitInput};
        }
    }
}

// The last component of a command-line path, trailing slashes aside.
std::string FileNameOf(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::vector<PackEntry> GatherEntries(const std::vector<std::string>& paths,
                                     const std::string& outputPath) {
    std::vector<PackEntry> entries;
    for (const std::string& path : paths) {
        struct stat st;
        if (stat(path.c_str(), &st) != 0) CannotRead(path, std::strerror(errno));
        struct stat link;
        const bool linked = lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode);
        if (S_ISREG(st.st_mode)) {
            if (linked) Note("packing the file that ", path, " points to");
            CheckNotTheOutput(path, st, outputPath);
            entries.push_back(EntryFor(path, FileNameOf(path)));
        } else if (S_ISDIR(st.st_mode)) {
            std::vector<std::string> names;  // relative, "/" between components
            std::string top = path;
            while (top.size() > 1 && top.back() == '/') top.pop_back();
            WalkDirectory(top, "", outputPath, names);
            std::sort(names.begin(), names.end());
            for (const std::string& name : names)
                entries.push_back(EntryFor(top + "/" + name, name));
        } else {
            CannotRead(path, "not a file or a directory");
        }
    }
    CheckNamesDistinct(entries);
    return entries;
}
