// Host files for the packer, and how it reports what stops it: a PackError carries the one line
// that sfxpack prints on stderr and the exit code that goes with it. Files are std::FILE handles
// that close themselves; a failing operation on one becomes a PackError naming the file and the
// host's reason.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/exitcodes.h"

// Raised for every error that stops the packing; `message` is the whole line to show.
struct PackError {
    std::string message;  // what went wrong, naming the file
    int exitCode;         // 2 for usage and input errors, 1 for a failed check
};

using HostFile = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// Throws the PackError "cannot WHAT PATH: reason" for the host error in errno.
[[noreturn]] void FailOnFile(const std::string& what, const std::string& path);
// Opens a host file with a fopen mode; on failure throws as FailOnFile(what, path).
HostFile OpenHostFile(const std::string& path, const char* mode, const std::string& what);

// Opens an existing regular file with a fopen mode ("rb" or "r+b") and gives its size; never
// waits on a FIFO or device. A path that is no regular file is refused with the PackError
// "PATH is not a regular file" (exit 2), one that cannot be opened as FailOnFile(what, path).
HostFile OpenRegularFile(const std::string& path, const char* mode, const std::string& what,
                         std::uint64_t& size);

// Up to `count` bytes of an open file from `offset` (fewer where it ends first); a failed seek
// or read throws as FailOnFile("read", path).
std::vector<std::uint8_t> ReadBytesAt(std::FILE* file, const std::string& path,
                                      std::uint64_t offset, std::size_t count);
