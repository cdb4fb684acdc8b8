// Small host files read whole (see smallfile.h). The file is opened without blocking, so that
// a FIFO put where an entry or a zone file is looked for never holds the program in open, and
// then refused for not being a regular file.
//
// The buffer is sized by the file, as fstat gives its length (never past the limit), not by
// the limit: a zone file of two KiB takes two KiB, not the limit's megabytes. A file that grows
// while it is read is read on through a small probe buffer, up to the limit; one that shrinks
// ends where its data ends.
#include "platform/smallfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/program.h"

namespace {

// Bytes looked for at a time past the length fstat gave.
constexpr std::size_t ProbeBytes = 512;

// One read of at most `count` bytes into `into`, retried where a signal interrupts it; the
// bytes read, 0 at the file's end, or -1 on an error.
ssize_t ReadRetrying(int fd, char* into, std::size_t count) {
    ssize_t n;
    while ((n = read(fd, into, count)) < 0 && errno == EINTR) ProgramInterrupted();
    return n;
}

// Reads the open regular file `fd` of `size` bytes (as fstat gave it) into `bytes`, at most
// `limit` of them; false on a read error.
bool ReadOpenFile(int fd, std::size_t size, std::size_t limit, std::string& bytes) {
    bytes.resize(std::min(size, limit));
    std::size_t got = 0;
    while (got < bytes.size()) {
        ssize_t n = ReadRetrying(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0) return false;
        if (n == 0) {
            // The file has shrunk since fstat.
            bytes.resize(got);
            return true;
        }
        got += static_cast<std::size_t>(n);
    }
    // The length fstat gave is read; the file may have grown since (or, like some files the
    // kernel makes, give no length at all), so it is read on until its end or the limit.
    char probe[ProbeBytes];
    while (got < limit) {
        ssize_t n = ReadRetrying(fd, probe, std::min(ProbeBytes, limit - got));
        if (n < 0) return false;
        if (n == 0) break;
        bytes.append(probe, static_cast<std::size_t>(n));
        got += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

// Opens without blocking, takes a regular file only, and reads it whole up to the limit.
bool ReadSmallFile(const std::string& path, std::size_t limit, std::string& bytes) {
    bytes.clear();
    int fd;
    while ((fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY)) < 0 &&
           errno == EINTR) {
        ProgramInterrupted();
    }
    if (fd < 0) return false;
    const bool ok = ReadSmallOpenFile(fd, limit, bytes);
    close(fd);
    return ok;
}

bool ReadSmallOpenFile(int fd, std::size_t limit, std::string& bytes) {
    bytes.clear();
    struct stat st {};
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 0;
    if (ok) ok = ReadOpenFile(fd, static_cast<std::size_t>(st.st_size), limit, bytes);
    if (!ok) bytes.clear();
    return ok;
}
