// Drives and DOS paths over host directories.
//
// Each drive letter A-Z may map to a host directory through the environment variable
// SFX_DRIVE_<letter>. With no SFX_DRIVE_ variable at all, drive C: is the working directory at
// start-up; with any, exactly those drives exist. Each drive's current directory is its root.
//
// A DOS path names a host path below its drive's directory: every existing component is matched
// without regard to the case of a-z (where two host names differ only in case, the first in
// byte order wins), a component not found is taken as written, ".." stops at the drive's root,
// and empty components ("C:\RA\\X") count for nothing. Names are code page 437 inside and UTF-8
// on the host.
#pragma once

#include <cerrno>
#include <cstdint>
#include <string>

// Reads the drive map from the environment; done once, at the first call of any operation here
// if not before.
void InitDrives();
// Replaces the drive map with one drive (a number from 0 for A), mapped to a host directory
// and made the current drive; the environment is not read.
void MapOnlyDrive(int drive, const std::string& hostDir);
// Drive numbers count from 0 for A.
bool DriveMapped(int drive);
std::string DriveRoot(int drive);  // the host directory (UTF-8), empty when not mapped
std::uint8_t GetCurrentDrive();
// Selecting a drive that does not exist leaves the current drive unchanged.
void SelectDrive(std::uint8_t drive);

// The full form of a path: the current drive put in front when it has none, the drive's
// current directory (its root) when it is relative, "." and ".." resolved, empty components
// dropped, "/" taken as a separator like "\". Letters keep their case.
std::string ExpandPath(const std::string& path);
// Splits a path: the directory (up to and including the last "\" or ":"), the name (up to the
// first "." after it, cut to 8) and the extension (from that dot, cut to 4).
void SplitPath(const std::string& path, std::string& dir, std::string& name, std::string& ext);

// The host path (UTF-8) that a DOS path names. False, with a DOS error code, when the path
// names no drive that exists or holds a NUL, which no host name can. `parentExists` tells
// whether every directory above the last component exists.
bool HostPathOf(const std::string& dosPath, std::string& hostPath, bool& parentExists,
                std::uint16_t& error);

// The link boundary: below this directory (a DOS path; empty for none) the drive map follows no
// symbolic link, so that nothing found there can send a write elsewhere. The directory itself
// and the path up to it are followed as they are. While a boundary is set, the directories
// walked to are kept open for the next path through them (see OpenHostParent); setting the
// boundary, to a directory or to none, gives every kept one up.
void SetLinkBoundary(const std::string& dosDir);
// Gives up the directories kept open since the link boundary was set, so that the next path is
// walked afresh from its drive's root: whenever a person may change the tree meanwhile (the
// installer waits for a key).
void ForgetKeptDirectories();
// The same, and no walk is kept any more until a link boundary is set again: when a pass ends,
// however it ends.
void StopKeepingDirectories();

// A directory's identity on the host, which stays whatever happens to the names on its way.
struct DirIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool known = false;  // read from the directory (fstat)
};

// The directory that holds the entry a DOS path names, open for the *at calls, reached the way
// the drive map finds names, with no symbolic link followed below the link boundary.
struct HostParent {
    int fd = -1;                 // the directory, open; the caller gives it back with
                                 // CloseHostParent
    bool kept = false;           // `fd` is one of the kept directories and stays open
    std::string dirHost;         // its host path
    DirIdentity identity;        // its identity, when known
    bool defaultAcl = true;      // it may give new entries a default ACL (false: it does not)
    std::string leaf;            // the entry's host name in it (found, or as written); empty
                                 // when the path names a drive's root
    bool confined = false;       // the entry lies below the link boundary: never follow it
    bool directoryOnly = false;  // the path ends in "\": only a directory answers to it
    bool passesLink = false;     // the walk stopped at a symbolic link below the boundary
    bool listed = false;         // the directory's listing holds the entry's name (it exists,
                                 // unless it went since the listing was read)
    bool looked = false;         // the entry itself was looked at (no link followed) and
                                 // `leafType` says what it was
    std::uint32_t leafType = 0;  // its file type bits (S_IFMT of st_mode), when looked at
};
// 0 with `parent.fd` open, or the DOS code: 3 when the path names no drive that exists, holds a
// NUL, or a directory above the entry is missing, is no directory or is a link below the
// boundary. Below the boundary the walk starts at the boundary's directory, held open for the
// whole pass, so no name above it is looked up again.
std::uint16_t OpenHostParent(const std::string& dosPath, HostParent& parent);
// Gives back the directory OpenHostParent opened: closed, unless it is kept for the next path.
void CloseHostParent(HostParent& parent);
// Closes the kept directory used longest ago that nothing holds, to make room where the process
// ran out of descriptors: true when one was closed (the failed call may be tried again).
bool GiveUpOldestKeptDirectory();
// Test-only: how many times a directory has been read through, entry by entry, so far.
std::uint64_t DirectoryScanCount();
// Whether the path's way to its last component passes a symbolic link below the boundary.
bool PathPassesLink(const std::string& dosPath);

// Attribute bits of a directory entry, and the mask that admits entries of every kind.
constexpr std::uint8_t AttrReadOnly = 0x01;
constexpr std::uint8_t AttrDirectory = 0x10;
constexpr std::uint8_t AttrArchive = 0x20;
constexpr std::uint8_t AttrAnyEntry = 0x3F;

// Finds the entry a path names, with an attribute mask (10h admits directories): 0 and its
// attribute byte (10h for a directory, 20h for a file, 01h added when it cannot be written), or
// the DOS code (2 file not found, 3 path not found, 18 no more files).
std::uint16_t FindFirst(const std::string& dosPath, std::uint8_t mask, std::uint8_t& attr);
// Makes one directory: 0 or the DOS code.
std::uint16_t MakeDirectory(const std::string& dosPath);
// A name folded as the drive map compares names: a-z as A-Z, every other byte exact.
std::string FoldName(const std::string& name);
// Runs an open (or any call that may take a descriptor) again while it fails for want of
// descriptors and a kept directory can give way.
template <typename Call>
int WithRoomForDescriptor(Call call) {
    int result;
    while ((result = call()) < 0 && (errno == EMFILE || errno == ENFILE) &&
           GiveUpOldestKeptDirectory()) {
    }
    return result;
}
// Tells the drive map that this program made the entry `parent.leaf` (a file or a directory) in
// the directory `parent` holds open, so that its kept listing of that directory stays current
// without being read again.
void NoteHostEntryAdded(const HostParent& parent);
// Tells the drive map that this program removed the file `parent.leaf` from the directory
// `parent` holds open, so that its kept listing of that directory no longer offers the name.
void NoteHostEntryRemoved(const HostParent& parent);
