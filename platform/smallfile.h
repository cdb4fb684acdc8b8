// Small host files read whole by the platform layer for itself: terminfo entries and zone
// files. Only a regular file is read; anything else (a FIFO, a device, a directory) is refused
// without waiting on it.
#pragma once

#include <cstddef>
#include <string>

// Reads at most `limit` bytes of the regular file at `path` into `bytes`, retrying where a
// signal interrupts; false when it cannot be opened or read or is not a regular file.
bool ReadSmallFile(const std::string& path, std::size_t limit, std::string& bytes);

// The same for a file open as `fd` (left open): false when it cannot be read or is not a
// regular file.
bool ReadSmallOpenFile(int fd, std::size_t limit, std::string& bytes);
