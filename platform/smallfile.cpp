// Small host files read whole (see smallfile.h). The file is opened without blocking, so that
// a FIFO put where an entry or a zone file is looked for never holds the program in open, and
// then refused for not being a regular file.
#include "platform/smallfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/program.h"

bool ReadSmallFile(const std::string& path, std::size_t limit, std::string& bytes) {
    bytes.clear();
    int fd;
    while ((fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY)) < 0 &&
           errno == EINTR) {
        ProgramInterrupted();
    }
    if (fd < 0) return false;
    struct stat st {};
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (ok) {
        bytes.resize(limit);
        std::size_t got = 0;
        while (got < limit) {
            ssize_t n = read(fd, bytes.data() + got, limit - got);
            if (n < 0 && errno == EINTR) {
                ProgramInterrupted();
                continue;
            }
            if (n <= 0) {
                ok = n == 0;
                break;
            }
            got += static_cast<std::size_t>(n);
        }
        bytes.resize(got);
    }
    close(fd);
    return ok;
}
