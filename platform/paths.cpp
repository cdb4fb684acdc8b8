// Path and directory routines: the directory part of a path, whether a directory exists or a
// drive can be used, making a directory path level by level, and "/" to "\". They keep no
// state but one hook; paths are DOS paths (code page 437, "C:" and "\" separators) of any length.
#include "platform/paths.h"

#include <algorithm>

#include "platform/drives.h"

namespace {

// The mode every caller uses: the directory part of the full form.
constexpr std::uint8_t PathPartDirectory = 1;
// A text this short is a drive, or a drive's root such as C:\, which always exists.
constexpr std::size_t DriveRootLength = 3;

DirectoryMadeHook MadeHook = nullptr;  // told of each directory CreateDirPath makes

}  // namespace

void SetDirectoryMadeHook(DirectoryMadeHook hook) {
    MadeHook = hook;
}

// Mode 1: the directory part of the path's full form, without a trailing "\" (C:\ gives C:).
// Any other mode gives the whole full form.
std::string PathPart(std::uint8_t mode, const std::string& path) {
    std::string full = ExpandPath(path);  // never cut: a shorter path would name another place
    if (mode != PathPartDirectory) return full;
    std::string dir, name, ext;
    SplitPath(full, dir, name, ext);
    if (!dir.empty() && dir.back() == '\\') dir.pop_back();
    return dir;
}

// True when the path names a directory; drops a final "\" from the caller's text first.
bool DirExists(std::string& path) {
    if (path.size() <= DriveRootLength) return true;
    if (path.back() == '\\') path.pop_back();
    std::uint8_t attr = 0;
    return FindFirst(path, AttrAnyEntry, attr) == 0 && (attr & AttrDirectory) != 0;
}

// True when the letter's drive can be made the current drive; the current drive is unchanged.
bool DriveIsValid(char letter) {
    auto drive = static_cast<std::uint8_t>(letter - 'A');  // other characters wrap out of range
    std::uint8_t remembered = GetCurrentDrive();
    SelectDrive(drive);
    bool valid = GetCurrentDrive() == drive;
    SelectDrive(remembered);
    return valid;
}

// Makes every missing level of the path from the top down; stops at the first level that
// cannot be made. True when no creation failed.
bool CreateDirPath(const std::string& path) {
    std::string p = path;
    if (!p.empty() && p.back() == '\\') p.pop_back();
    auto levels = static_cast<int>(std::count(p.begin(), p.end(), '\\'));
    for (int level = 1; level <= levels; ++level) {
        std::string q = p;
        for (int up = 0; up < levels - level; ++up) q = PathPart(PathPartDirectory, q);
        if (DirExists(q)) continue;
        if (MakeDirectory(q) != 0) return false;
        if (MadeHook != nullptr) MadeHook(q);
    }
    return true;
}

// The text with every "/" replaced by "\".
std::string SlashToBackslash(const std::string& text) {
    std::string out = text;
    std::replace(out.begin(), out.end(), '/', '\\');
    return out;
}
