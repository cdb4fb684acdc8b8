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

#include <cstdint>
#include <string>

#include "platform/doserror.h"
#include "platform/dostime.h"

struct DosFile {
    int fd = -1;       // host descriptor; -1 while closed
    std::string name;  // the path it was opened under, for messages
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
// waits on a FIFO or device. Below the link boundary (SetLinkBoundary) the file is always a new
// regular file that nothing else names: an entry there that is not a regular file with a
// single link, or an ordinary file, is removed and created anew (an ordinary file the
// directory will not let go of is emptied in place), so no write reaches a link's target or a
// file's other names; a file the user may not write is refused, as on DOS.
void CreateForWrite(DosFile& file, const std::string& dosPath);
// Closes the file; a file already closed is left alone with the code 6 (invalid handle).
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
// unzip do for a normal user; setuid, setgid and sticky are never set. False when the host
// refused (callers ignore it).
bool SetFilePermissions(DosFile& file, std::uint16_t mode);

// Sets the file's modification time from a packed DOS stamp; false when the stamp is impossible
// or the host refused (callers ignore it).
bool SetFileStamp(DosFile& file, DosStamp stamp);
