// The check of the installer's own seal, made before anything is written: the file's size
// against the sealed archive's end, then the archive's digest. An installer without a seal
// passes unchecked.
#pragma once

#include <functional>
#include <string>

#include "payload/seal.h"

// The verdict on the running installer's own file (read through its image). `slow` is called
// once if the check runs longer than half a second. A failed read ends the program as a
// run-time failure, like every read of the installer's file.
SealVerdict CheckOwnSeal(const std::function<void()>& slow = nullptr);

// The full-screen check, before the first question: a line on the action line while a slow
// check runs, and for a file that fails it the box that says so, then the end (exit code 0, as
// every end of the full-screen installation).
void RefuseDamagedInstaller();

// The command line's check, before --check or --target does anything else: a seal that holds
// is said on standard output when `say` is set, a file that fails is one line on standard
// error. Returns 0 to go on, or the exit code to end with (3: the file is damaged or cannot be
// read).
int CommandLineSealCheck(const std::string& program, bool say);
