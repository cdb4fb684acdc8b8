// Fresh-process test bodies and the test data directory.
#include "tests/support/fresh.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "platform/console.h"
#include "platform/program.h"

void RunFresh(const std::function<void()>& body) {
    // Output still buffered at the fork would be copied into the child and printed twice.
    std::fflush(stdout);
    std::fflush(stderr);
    pid_t child = fork();
    ASSERT_NE(child, -1) << "fork failed";
    if (child == 0) {
        int code = 0;
        try {
            body();
        } catch (const ProgramEnd& end) {
            ADD_FAILURE() << "the program ended unexpectedly with exit code " << end.code;
        }
        // The child's test results live in its own memory, so the exit status is what carries a
        // failure to the parent.
        if (::testing::Test::HasFailure()) code = 1;
        std::fflush(stdout);
        std::fflush(stderr);
        // Exiting here keeps the child from returning into the runner and going on with the other
        // tests; static objects are still destroyed.
        std::exit(code);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Checked first because an exit status exists only for a child that exited by itself.
    if (WIFSIGNALED(status)) {
        FAIL() << "the test body died of signal " << WTERMSIG(status);
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the test body failed (see above)";
}

void StartHeadless() {
    std::string reason;
    ASSERT_TRUE(StartConsole(reason)) << reason;
}

int RunAsProgram(const std::function<void()>& body) {
    return RunProgram(body);
}

std::string TestDataDir() {
    return TAVO_TEST_DATA_DIR;
}
