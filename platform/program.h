// Program services: the exit-handler chain, ending the program from any depth, the pending
// run-time failure, and argument zero.
//
// State: one chain of exit handlers (each installed handler remembers the one it replaced), the
// exit code, and the pending run-time failure (a mark and a 16-bit code). A program body runs
// inside RunProgram; EndProgram unwinds to it by throwing ProgramEnd, so ending works from any
// depth, including from inside an exit handler that is running.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

using ExitProc = void (*)();

// Thrown by EndProgram and caught only by RunProgram (and by test harnesses and fuzz targets
// that run pieces of the program). Nothing else may catch it.
struct ProgramEnd {
    int code;  // the exit code requested
};

// Installs a handler at the head of the chain and returns the handler it replaced (nullptr when
// none). A handler reinstates the returned one itself; if it ends without doing so, the chain
// still goes on with it.
ExitProc InstallExitHandler(ExitProc handler);

// The handler now at the head of the chain.
ExitProc CurrentExitHandler();

// Ends the program with the exit code: unwinds to RunProgram, which runs the exit chain.
[[noreturn]] void EndProgram(int exitCode);

// Raises a run-time failure: records the code, sets the pending mark, and ends the program with
// the code as its exit code.
[[noreturn]] void RunError(std::uint16_t code);

// The run-time failures a C++ failure escaping the program body becomes: no memory is the heap
// overflow; any other exception is the unexpected failure.
constexpr std::uint16_t HeapOverflowFailure = 203;
constexpr std::uint16_t UnexpectedFailure = 230;

// The pending run-time failure, as the exit handler sees it.
bool FailurePending();
std::uint16_t FailureCode();
// The system's error number (errno) when the pending failure was raised.
int FailureHostError();
void ClearFailure();

// The exit code the program will return; the exit handler may change it.
int ExitCode();
void SetExitCode(int code);

// True once the program has been asked to end (inside the exit chain).
bool ProgramEnding();

// Runs the body, then every handler of the exit chain exactly once each, and returns the exit
// code. An EndProgram inside a handler ends that handler and the chain goes on with the next.
// Each run starts with exit code 0, not yet ending. A std::bad_alloc or other exception escaping
// the body is taken as the run-time failure HeapOverflowFailure or UnexpectedFailure.
int RunProgram(const std::function<void()>& body);

// Long file work calls ProgramBusy between blocks; the console, once started, hooks in there
// to watch for Ctrl-Break and to present the screen. Without a hook it does nothing.
void SetBusyHook(ExitProc hook);
void ProgramBusy();

// A blocking call that a signal interrupted calls ProgramInterrupted before it is retried; the
// console, once started, hooks in there to end the program at once on a Ctrl-Break or a
// terminating signal that arrived. Without a hook it does nothing.
void SetInterruptedHook(ExitProc hook);
void ProgramInterrupted();

// Called first by a program's main: takes argument zero while the file still exists and ignores
// SIGXFSZ so that a file-size limit shows as a failed write. (The drive map is read by InitDrives,
// which a program's main calls next, or at the first drive operation.)
void StartProgramServices();

// Argument zero exactly as the program was started under it (a relative path, a link's name, a
// bare name found through PATH), taken at the first call, in code page 437 for display; the
// running image's path only where argument zero is empty. Messages name the installer's file by
// it; its bytes are read through the running image (OpenArgZero), whatever the name.
std::string ArgZero();

// The name the program was started as, for its messages on standard error: the last component
// of argument zero as the caller gave it (a link's own name, not its target's), in host bytes.
std::string InvokedName();
