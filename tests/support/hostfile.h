// Host files for tests: a temporary directory of a test's own, whole-file reads and writes,
// existence checks, quoting for sh, and shell command lines run with their output captured.
// Needs nothing of the engine, so terminal tests that only drive programs from outside can use
// it too.
#pragma once

#include <string>

// A temporary directory, removed with everything in it when the object goes.
struct TempDir {
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string path;  // host path, no trailing "/"
    std::string operator/(const std::string& name) const { return path + "/" + name; }
};

// Small file helpers for fixtures.
std::string ReadHostFile(const std::string& path);
void WriteHostFile(const std::string& path, const std::string& bytes);
bool HostExists(const std::string& path);
bool HostIsDir(const std::string& path);

// What a program run gave back.
struct CommandResult {
    int exitCode;        // the exit status, or -1 when it did not exit normally
    std::string output;  // its standard output
    std::string errors;  // its standard error
};
// Runs a shell command line with standard input from /dev/null and its two outputs into files
// (pipes to nowhere near a terminal).
CommandResult RunCommand(const std::string& commandLine);

// A word quoted for sh, so that spaces and quotes in it stay part of it.
std::string ShellQuote(const std::string& word);

// The unprivileged user and group that tests run a program as, where they run as root (who
// ignores permissions).
constexpr int NobodyId = 65534;

// The shell command line that runs `commandLine` as NobodyId when the tests run as root, and as
// it is otherwise.
std::string AsUnprivileged(const std::string& commandLine);
