// Fresh-process tests. Every module's state exists once per process and is never reset, so a
// test that touches it runs its body in a child process forked from the test runner, which
// itself never touches that state. The child reports its assertion failures as usual; the
// parent fails the test when the child failed, crashed or ended the program unexpectedly.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/support/hostfile.h"

// Runs `body` (any callable) in a forked child and checks that it passed.
void RunFresh(const std::function<void()>& body);

#define FRESH_TEST(suite, name)               \
    static void suite##_##name##_FreshBody(); \
    TEST(suite, name) {                       \
        RunFresh(suite##_##name##_FreshBody); \
    }                                         \
    static void suite##_##name##_FreshBody()

// Starts the headless console (and nothing else); the body may set the headless options first.
void StartHeadless();

// Runs a program body through RunProgram (the exit chain included) and returns its exit code.
int RunAsProgram(const std::function<void()>& body);

// The directory of the checked-in test data.
std::string TestDataDir();
