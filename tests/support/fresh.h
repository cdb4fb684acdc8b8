// Fresh-process tests. Every module's state exists once per process and is never reset, so a
// test that touches it runs its body in a child process forked from the test runner, which
// itself never touches that state. The child reports its assertion failures as usual; the
// parent fails the test when the child failed, crashed or ended the program unexpectedly.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Runs `body` in a forked child and checks that it passed.
void RunFresh(void (*body)());

#define FRESH_TEST(suite, name)                         \
    static void suite##_##name##_FreshBody();           \
    TEST(suite, name) { RunFresh(suite##_##name##_FreshBody); } \
    static void suite##_##name##_FreshBody()

// Starts the headless console (and nothing else); the body may set the headless options first.
void StartHeadless();

// Runs a program body through RunProgram (the exit chain included) and returns its exit code.
int RunAsProgram(void (*body)());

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

// The directory of the checked-in test data.
std::string TestDataDir();
