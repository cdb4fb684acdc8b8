// Program services: the exit-handler chain, EndProgram, the pending run-time failure and
// argument zero.
//
// The chain is the handler at its head plus, for every handler ever installed, the handler it
// replaced. RunProgram takes the head off before calling it, so a handler runs once; when it
// returns or ends without having reinstated anything, the chain goes on with the handler that
// one replaced.
#include "platform/program.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <new>

#include "platform/codepage.h"

namespace {

constexpr int MaxHandlers = 16;

struct ProgramState {
    ExitProc head = nullptr;               // handler that runs next
    ExitProc installed[MaxHandlers] = {};  // every handler installed, in order
    ExitProc replaced[MaxHandlers] = {};   // the handler each of them replaced
    int installedCount = 0;
    int exitCode = 0;
    bool failurePending = false;
    std::uint16_t failureCode = 0;
    int failureHostError = 0;  // errno when the failure was raised
    bool ending = false;
    ExitProc busyHook = nullptr;         // what ProgramBusy calls, nullptr for nothing
    ExitProc interruptedHook = nullptr;  // what ProgramInterrupted calls, nullptr for nothing
    bool argZeroKnown = false;
    std::string argZero;
};

ProgramState Program;

// The host path of the running executable (the target of /proc/self/exe), or "" when unknown.
std::string ExecutablePath() {
    char buffer[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return length > 0 ? std::string(buffer, static_cast<std::size_t>(length)) : "";
}

// The handler that `handler` replaced when it was installed.
ExitProc ReplacedBy(ExitProc handler) {
    for (int i = Program.installedCount - 1; i >= 0; --i) {
        if (Program.installed[i] == handler) return Program.replaced[i];
    }
    return nullptr;
}

}  // namespace

ExitProc InstallExitHandler(ExitProc handler) {
    ExitProc previous = Program.head;
    if (handler != nullptr && Program.installedCount < MaxHandlers) {
        Program.installed[Program.installedCount] = handler;
        Program.replaced[Program.installedCount] = previous;
        ++Program.installedCount;
    }
    Program.head = handler;
    return previous;
}

ExitProc CurrentExitHandler() {
    return Program.head;
}

void EndProgram(int exitCode) {
    Program.exitCode = exitCode;
    throw ProgramEnd{exitCode};
}

void SetBusyHook(ExitProc hook) {
    Program.busyHook = hook;
}

void ProgramBusy() {
    if (Program.busyHook != nullptr) Program.busyHook();
}

void SetInterruptedHook(ExitProc hook) {
    Program.interruptedHook = hook;
}

void ProgramInterrupted() {
    if (Program.interruptedHook != nullptr) Program.interruptedHook();
}

void RunError(std::uint16_t code) {
    Program.failureHostError = errno;
    Program.failurePending = true;
    Program.failureCode = code;
    EndProgram(code);
}

bool FailurePending() {
    return Program.failurePending;
}
std::uint16_t FailureCode() {
    return Program.failureCode;
}
int FailureHostError() {
    return Program.failureHostError;
}

void ClearFailure() {
    Program.failurePending = false;
    Program.failureCode = 0;
}

int ExitCode() {
    return Program.exitCode;
}
void SetExitCode(int code) {
    Program.exitCode = code;
}
bool ProgramEnding() {
    return Program.ending;
}

// Records a C++ failure that escaped the program (no memory, or any other exception) as the
// pending run-time failure it stands for, as RunError would.
void RecordEscapedFailure(std::uint16_t code) {
    Program.failurePending = true;
    Program.failureCode = code;
    Program.exitCode = code;
}

int RunProgram(const std::function<void()>& body) {
    Program.ending = false;
    Program.exitCode = 0;
    try {
        body();
    } catch (const ProgramEnd&) {
        // EndProgram has recorded the exit code.
    } catch (const std::bad_alloc&) {
        RecordEscapedFailure(HeapOverflowFailure);
    } catch (...) {
        RecordEscapedFailure(UnexpectedFailure);
    }
    Program.ending = true;
    while (Program.head != nullptr) {
        ExitProc handler = Program.head;
        Program.head = nullptr;
        try {
            handler();
        } catch (const ProgramEnd&) {
            // The handler ended the program again; the rest of the chain still runs.
        } catch (...) {
            // A handler that fails is over; the rest of the chain still runs.
        }
        if (Program.head == nullptr) Program.head = ReplacedBy(handler);
        if (Program.head == handler) Program.head = nullptr;  // never run a handler twice
    }
    return Program.exitCode;
}

void StartProgramServices() {
    ArgZero();
    std::signal(SIGXFSZ, SIG_IGN);
}

std::string ArgZero() {
    if (!Program.argZeroKnown) {
        // The C library keeps argument zero as the program was started; only where none was
        // given is the running image's own path the name there is to show.
        std::string given = program_invocation_name != nullptr ? program_invocation_name : "";
        Program.argZero = Utf8ToCp437Lossy(given.empty() ? ExecutablePath() : given);
        Program.argZeroKnown = true;
    }
    return Program.argZero;
}

std::string InvokedName() {
    // The C library keeps the last component of argument zero as the program was started.
    std::string name = program_invocation_short_name;
    if (!name.empty()) return name;
    std::string host = ExecutablePath();
    return host.substr(host.find_last_of('/') + 1);
}
