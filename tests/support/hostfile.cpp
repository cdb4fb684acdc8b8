// Temporary directories, host file helpers and sh quoting for tests.
#include "tests/support/hostfile.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

// Gives tests scratch directories on the host and a way to run shell commands and collect what
// they print. The central path is RunCommand, which makes a TempDir, sends both outputs to quoted
// file names in it, and reads them back before the directory is removed. An empty path marks a
// directory that could not be made.
TempDir::TempDir() {
    char pattern[] = "/tmp/tavo-test-XXXXXX";
    char* made = mkdtemp(pattern);
    if (made == nullptr) {
        ADD_FAILURE() << "mkdtemp failed";
        return;
    }
    path = made;
}

TempDir::~TempDir() {
    if (path.empty()) return;
    std::error_code ignored;
    // Directories made read-only by a test must become writable again to be removed.
    for (auto it = std::filesystem::recursive_directory_iterator(path, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
        // A link is never followed: the directory it leads to is not the test's to change.
        if (!it->is_symlink(ignored) && it->is_directory(ignored)) chmod(it->path().c_str(), 0700);
    }
    // The walk above yields only what lies inside, so the top directory needs its own chmod.
    chmod(path.c_str(), 0700);
    // The error_code form keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path, ignored);
}

// A file that cannot be opened reads as an empty string.
std::string ReadHostFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void WriteHostFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) ADD_FAILURE() << "cannot write " << path;
}

// lstat looks at the link itself, so a dangling link exists here, while HostIsDir follows links.
bool HostExists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

bool HostIsDir(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Each inner quote closes the word, adds an escaped quote and reopens it: a'b becomes 'a'\''b'.
std::string ShellQuote(const std::string& word) {
    std::string quoted = "'";
    for (char c : word) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

CommandResult RunCommand(const std::string& commandLine) {
    TempDir scratch;
    std::string out = scratch / "stdout";
    std::string err = scratch / "stderr";
    int status = std::system(
        (commandLine + " </dev/null >" + ShellQuote(out) + " 2>" + ShellQuote(err)).c_str());
    CommandResult result;
    // system returns a wait status: on Linux, exit code 3 arrives as 768.
    result.exitCode = status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.output = ReadHostFile(out);
    result.errors = ReadHostFile(err);
    return result;
}

std::string AsUnprivileged(const std::string& commandLine) {
    if (geteuid() != 0) return commandLine;
    // Clearing the groups drops root's supplementary ones, which could still grant access.
    return "setpriv --reuid=" + std::to_string(NobodyId) + " --regid=" + std::to_string(NobodyId) +
           " --clear-groups -- " + commandLine;
}
