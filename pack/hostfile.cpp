// Host files and the packer's errors.
#include "pack/hostfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

// Opens host files as streams that close themselves and reads byte ranges from them, turning
// failures into PackErrors. FailOnFile takes its reason from errno, so the refusals of non-regular
// files, where errno need not hold one, build their PackError directly.
void FailOnFile(const std::string& what, const std::string& path) {
    throw PackError{"cannot " + what + " " + path + ": " + std::strerror(errno), ExitInput};
}

HostFile OpenHostFile(const std::string& path, const char* mode, const std::string& what) {
    HostFile file(std::fopen(path.c_str(), mode), std::fclose);
    if (!file) FailOnFile(what, path);
    return file;
}

HostFile OpenRegularFile(const std::string& path, const char* mode, const std::string& what,
                         std::uint64_t& size) {
    const bool update = std::strcmp(mode, "r+b") == 0;
    struct stat st;
    // A failed stat is let through here, so that open below fails and sets the errno to report.
    if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        throw PackError{path + " is not a regular file", ExitInput};
    }
    // O_NONBLOCK: a FIFO opens at once instead of waiting for a writer, and is refused below.
    int fd = open(path.c_str(), (update ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) FailOnFile(what, path);
    // Asks the descriptor, since the path may name another file by now; this also refills st for
    // the size.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        throw PackError{path + " is not a regular file", ExitInput};
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    HostFile file(fdopen(fd, mode), std::fclose);
    if (!file) {
        // Without a stream nothing else owns the descriptor; otherwise fclose closes it.
        close(fd);
        FailOnFile(what, path);
    }
    size = static_cast<std::uint64_t>(st.st_size);
    return file;
}

std::vector<std::uint8_t> ReadBytesAt(std::FILE* file, const std::string& path,
                                      std::uint64_t offset, std::size_t count) {
    std::vector<std::uint8_t> bytes(count);
    if (std::fseek(file, static_cast<long>(offset), SEEK_SET) != 0) FailOnFile("read", path);
    // Trims to what was read: 100 bytes asked with 30 left gives 30, and none at the end.
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
    if (std::ferror(file)) FailOnFile("read", path);
    return bytes;
}
