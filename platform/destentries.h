// Entries below the destination, named by DOS paths and reached the way the drive map finds
// names (OpenHostParent), with no symbolic link followed below the link boundary: the file
// services that the manifest, uninstall and upgrade need beside those that write members.
// None of them follows a link in its last component either: a link where a file was listed
// is not that file.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

// The entry's status, the entry itself (never a link's target); false when it cannot be had.
bool StatEntry(const std::string& dosPath, struct stat& status);

// Opens a regular file for reading without following a link and without waiting on a FIFO;
// the descriptor, or -1.
int OpenEntryForRead(const std::string& dosPath);

// Reads a whole regular file of at most `limit` bytes; false when it cannot, or is larger.
bool ReadEntryText(const std::string& dosPath, std::size_t limit, std::string& bytes);

// The names (host UTF-8) in the directory the path names, not followed if it is a link;
// false when it is no directory that can be read.
bool ListEntryNames(const std::string& dosPath, std::vector<std::string>& names);

// Removes a file (or, with `directory`, an empty directory); 0 or the errno of the refusal.
int RemoveEntry(const std::string& dosPath, bool directory);

// Puts `bytes` in the file the path names as a whole: written to a new file beside it, then
// renamed over it, so a reader sees the old file or the new one, never a part. 0 or the errno.
int ReplaceEntryWith(const std::string& dosPath, const std::string& bytes, std::uint16_t mode);
