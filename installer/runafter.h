// The program an installer may run after a sound installation (the installer record's Run
// field): a member of its own payload, started with its arguments as they stand (no shell,
// nothing expanded) in the destination directory, with the terminal, and waited for.
//
// State: whether the full-screen installer has been asked to run it at its end, and where.
#pragma once

#include <string>
#include <vector>

// The member to run, then its arguments; empty when the installer names none.
const std::vector<std::string>& ProgramToRun();

// Why the program cannot be run from the destination (a DOS directory path ending in "\"):
// "" when it is a regular file with an execute bit; `hostPath` and `hostDir` set then.
std::string RunProblem(const std::string& destDir, std::string& hostPath, std::string& hostDir);

// Starts the program from `hostPath` in `hostDir` and waits for it: its exit status, or 128
// plus the signal that ended it; -1 (with errno) when it could not be started.
int RunProgramAt(const std::string& hostPath, const std::string& hostDir);

// --target DIR --run: runs it after the installation into DIR (destDir is its DOS root); the
// program's status, or ExitFailed when it cannot be run (said on standard error).
int RunFromCommandLine(const std::string& program, const std::string& destDir);

// The full-screen installer: after a sound installation into destDir, offers the run at the
// end (unless --no-run); the exit handler then asks (AskRunAfter), and the installer runs it
// once the terminal is given back (RunChosenProgram).
void OfferRunAfter(const std::string& destDir);
void AskRunAfter();
// Runs the program the person chose to run, after the console has stopped: true, with its
// status, when one was chosen (or could not be run: ExitFailed).
bool RunChosenProgram(int& status);
