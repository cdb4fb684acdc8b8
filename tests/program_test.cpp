// The exit-handler chain, ending the program from any depth and from inside a handler, the
// pending run-time failure, and argument zero.
#include "platform/program.h"

#include <string>

#include "tests/support/fresh.h"

namespace {

std::string Trace;  // what the handlers did, in order
ExitProc SavedByFirst = nullptr;
ExitProc SavedBySecond = nullptr;

void FirstHandler() {
    Trace += "first;";
}

void SecondHandler() {
    Trace += "second;";
    InstallExitHandler(SavedBySecond);  // reinstates the first, as a well-behaved handler does
}

void EndsInsideHandler() {
    Trace += "ending-handler;";
    EndProgram(7);  // a key read in the handler's last box ends the program again
}

// Calls itself through a pointer, so the frames are real, and ends the program at the bottom.
void (*volatile Descend)(int) = nullptr;
void DeepEnd(int depth) {
    if (depth > 0) {
        Descend(depth - 1);
        Trace += "never;";
    } else {
        EndProgram(42);
    }
}

}  // namespace

FRESH_TEST(ExitChain, InstallReturnsThePreviousHandler) {
    EXPECT_EQ(InstallExitHandler(FirstHandler), nullptr);
    EXPECT_EQ(InstallExitHandler(SecondHandler), FirstHandler);
    EXPECT_EQ(CurrentExitHandler(), SecondHandler);
}

FRESH_TEST(ExitChain, EveryHandlerRunsOnceInOrderAfterANormalEnd) {
    SavedByFirst = InstallExitHandler(FirstHandler);
    SavedBySecond = InstallExitHandler(SecondHandler);
    int code = RunAsProgram([] { Trace += "body;"; });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(Trace, "body;second;first;");
}

FRESH_TEST(ExitChain, EndFromAnyDepthSkipsTheRestAndKeepsTheCode) {
    InstallExitHandler(FirstHandler);
    Descend = DeepEnd;
    int code = RunAsProgram([] { DeepEnd(50); });
    EXPECT_EQ(code, 42);
    EXPECT_EQ(Trace, "first;");
}

FRESH_TEST(ExitChain, EndInsideAHandlerStillFinishesTheChainExactlyOnce) {
    InstallExitHandler(FirstHandler);
    InstallExitHandler(EndsInsideHandler);  // never reinstates the first
    int code = RunAsProgram([] { EndProgram(3); });
    EXPECT_EQ(code, 7);
    EXPECT_EQ(Trace, "ending-handler;first;");
    EXPECT_EQ(CurrentExitHandler(), nullptr);
}

FRESH_TEST(RunTimeFailure, IsPendingForTheHandlerWithItsCode) {
    InstallExitHandler([] {
        Trace += FailurePending() ? "pending " + std::to_string(FailureCode()) : "none";
        ClearFailure();
        SetExitCode(0);
    });
    int code = RunAsProgram([] { RunError(101); });
    EXPECT_EQ(Trace, "pending 101");
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(FailurePending());
    EXPECT_EQ(FailureCode(), 0);
}

FRESH_TEST(RunTimeFailure, WithoutAHandlerTheCodeIsTheExitCode) {
    EXPECT_EQ(RunAsProgram([] { RunError(150); }), 150);
    EXPECT_TRUE(FailurePending());
}

// Messages name the installer as it was started; the running image may be a link's target.
FRESH_TEST(ArgZero, IsArgumentZeroAsTheProgramWasStarted) {
    EXPECT_EQ(ArgZero(), std::string(program_invocation_name));
    EXPECT_NE(ArgZero().find("unit_tests"), std::string::npos) << ArgZero();
}
