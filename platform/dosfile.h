// DOS file services over POSIX files.
//
// Two conventions, as on DOS: the operations whose failure the installer handles itself (open,
// create, close, a checked seek) leave a result code that IoResult reads and clears; every other
// failing operation (read, write, seek, size, position) raises a run-time failure with the DOS
// code of the host error, which ends the program.
//
// Files are named by DOS paths (code page 437, drive letter, "\" separators) that the drive map
// turns into host paths, except for OpenArgZero, which takes argument zero.
#pragma once

#include <cerrno>
#include <cstdint>
#include <string>

#include "platform/doserror.h"
#include "platform/dostime.h"
#include "platform/drives.h"

// Where a file made below the link boundary goes once it is complete (see CreateForWrite).
struct PendingName {
    HostParent dir;          // the directory it is to be named in (held: one of the kept ones,
                             // lent, or its own) and in `dir.leaf` the host name it is to take;
                             // `dir.fd` is -1 when no name is pending
    std::string hiddenLeaf;  // the hidden name it has meanwhile; empty while it has none
                             // (an unnamed O_TMPFILE file)
    bool lookedAt = false;   // the entry of the name was seen to be no directory
    bool taken = false;      // and an entry was seen to have the name: it is to be replaced
};

struct DosFile {
    int fd = -1;          // host descriptor; -1 while closed
    std::string name;     // the path it was opened under, for messages
    PendingName pending;  // the name a complete file is still to take
    int madeMode = -1;    // the permission bits the file was made with, where they are those
                          // SetFilePermissions would give for them; -1 where none are known
};

// The result code of the last checked operation; reading it clears it.
std::uint16_t IoResult();
// Sets the result code (the checked operations use this).
void SetIoResult(std::uint16_t code);

// ---- Checked: they set the result code ---------------------------------------------------------

// Opens the program's own file for reading: when `path` is ArgZero(), through the running image
// (/proc/self/exe), so a renamed or removed installer still reads; otherwise `path` is a host
// path.
void OpenArgZero(DosFile& file, const std::string& path);
// Opens an existing file, named by a DOS path, for reading.
void OpenForRead(DosFile& file, const std::string& dosPath);
// Creates a file named by a DOS path, or empties an existing one, open for writing; it never
// waits on a FIFO or device. Below the link boundary (SetLinkBoundary) the file is a new
// regular file in the entry's directory that takes the entry's name only at NameFile: until
// then whatever has the name stays as it was, and a file closed unnamed is gone. A directory of
// the name is refused; whatever else has it (a file of any permissions, a link, a FIFO, a
// device) is replaced, never written through, so no write reaches a link's target or a file's
// other names. A new file below the boundary is made with the permission bits of `mode` less
// the creation mask, as SetFilePermissions would give them, unless its directory hands out a
// default ACL (then they are left to SetFilePermissions).
void CreateForWrite(DosFile& file, const std::string& dosPath, std::uint16_t mode = 0666);
// Gives a complete file from CreateForWrite its name with one rename or link: over whatever
// has it (a directory excepted) when `replace`, else only where nothing has it, an entry there
// then kept as it is and the file's data given up. False, with the DOS code of the host's
// refusal, when the name cannot be taken; the file stays open either way. A file that has its
// name already (made above the link boundary) needs nothing.
bool NameFile(DosFile& file, bool replace);
// A hidden name for a file that is to take another name once complete: a dot, the product, the
// process and a count, so that no two files of any run meet.
std::string HiddenName();
// Tries a step that makes an entry under fresh hidden names while the name it took was in use
// (the step fails with EEXIST); the name that served is left in `hidden`, empty on failure.
template <typename Step>
int UnderHiddenName(std::string& hidden, Step step) {
    constexpr int Tries = 100;
    int result = -1;
    for (int i = 0; i < Tries; ++i) {
        hidden = HiddenName();
        result = step(hidden);
        if (result >= 0 || errno != EEXIST) break;
    }
    if (result < 0) hidden.clear();
    return result;
}
// Test-only: with `off`, files below the link boundary are made under hidden names, as on a file
// system without unnamed files (the way it goes without them, which a test must reach too).
void SetUnnamedFilesOff(bool off);
// Closes the file; a file already closed is left alone with the code 6 (invalid handle). A file
// still waiting for its name is given up: its data goes and the name's entry stays as it was.
void CloseFile(DosFile& file);
// Positions the file at a byte offset from its start.
void SeekFileChecked(DosFile& file, std::int64_t position);

// ---- Unchecked: a failure ends the program with its run-time failure code ----------------------

// Reads up to `count` bytes; fewer at the end of the file (no error).
std::uint32_t ReadBlock(DosFile& file, void* buffer, std::uint32_t count);
// Writes all `count` bytes; a short write is 101 "Disk write error.".
void WriteBlock(DosFile& file, const void* buffer, std::uint32_t count);
void SeekFile(DosFile& file, std::int64_t position);
std::int64_t FileSizeOf(DosFile& file);
std::int64_t FilePositionOf(DosFile& file);

// The process's file-creation mask (umask), read once.
std::uint16_t CreationMask();
// Gives the file the permission bits rwxrwxrwx of `mode` less the creation mask, as tar and
// unzip do for a normal user; setuid, setgid and sticky are never set. A file made with those
// bits already needs no call. False when the host refused (callers ignore it).
bool SetFilePermissions(DosFile& file, std::uint16_t mode);

// Sets the file's modification time from a packed DOS stamp; false when the stamp is impossible
// or the host refused (callers ignore it).
bool SetFileStamp(DosFile& file, DosStamp stamp);
