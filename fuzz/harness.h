// What the fuzz targets share: the engine set up once per process the way the installer sets it
// up (the headless console, the screen toolkit, drive C: on a scratch directory, the full-screen
// front end, the archive read from an in-memory file), a pass set up for each run that needs
// one (BeginEnginePass), every key wait answered with Enter, and the tidying after each run that
// leaves the process as the next run expects it.
//
// Module state exists once per process and is never reset, so a run that a stop ended leaves
// behind what the ended program would have left to the operating system: open windows, open
// files, the decoder's tables, unanswered keys. EndRun gives all of it back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Aborts the process with a message when a property that must hold does not. It is on in every
// build type, so a fuzzer and the replaying test both see it.
void FuzzCheck(bool holds, const char* what);

// Begins a run: sets up the engine at the first call, and notes what the run must give back.
void BeginRun();

// The host directory that drive C: stands for.
std::string ScratchDriveC();

// Makes `archive` the whole installer file: Request.ArchivePath names it and the archive starts
// at its first byte.
void UseArchiveBytes(std::string_view archive);

// Sets up a pass (BeginPass) for the run; EndRun cleans it up (EndPass).
void BeginEnginePass();

// Queues `count` Enter keys ahead of the run, for the console line reads, which do not pass
// through the key reader's idle hook that answers every other wait.
void QueueSpareEnters(std::size_t count);

// Ends a run. When the engine's work came back normally (`finished`), it must have given back
// everything but the pass's buffers itself: that is checked first. Then EndRun gives back what a
// stopped run left behind (open windows, the pass with its files, tables and buffers, keys not
// taken, a pending run-time failure) and checks that nothing is held after that.
void EndRun(bool finished);
