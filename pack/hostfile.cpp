// Host files and the packer's errors.
#include "pack/hostfile.h"

#include <cerrno>
#include <cstring>

void FailOnFile(const std::string& what, const std::string& path) {
    throw PackError{"cannot " + what + " " + path + ": " + std::strerror(errno), ExitInput};
}

HostFile OpenHostFile(const std::string& path, const char* mode, const std::string& what) {
    HostFile file(std::fopen(path.c_str(), mode), std::fclose);
    if (!file) FailOnFile(what, path);
    return file;
}
