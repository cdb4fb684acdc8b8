// The seam between the console core (console.cpp) and its back ends. Exactly one back end is
// linked into each program: terminal/ for the installer a user runs, backend_headless.cpp for
// tests and the packer. Only the console core and the back ends include this header.
//
// A back end renders the grid of `Console` and brings input in. It reports input through the
// Console* delivery functions below, which console.cpp implements.
#pragma once

#include <cstdint>
#include <string>

#include "platform/console.h"

// ---- Implemented by each back end -------------------------------------------------------------

// Takes over the console. Sets `monochrome` when the screen has no colours. False, with a
// one-line reason, when the program cannot run on this console.
bool BackendStart(std::string& reason, bool& monochrome);
// Gives the console back as it was found; safe to call twice and after a failed start.
void BackendStop();
// Shows the grid: sends what differs from what is shown (everything when `force`).
void BackendPresent(bool force);
// Brings in waiting input, waiting up to `timeoutMs` (0: do not wait; negative: no limit) for
// something to arrive: input, a signal, a resize, or the end of one of the back end's own
// timers.
void BackendPoll(int timeoutMs);
// Waits, bringing in input meanwhile. The headless back end only advances its clock.
void BackendDelay(unsigned milliseconds);
// Milliseconds of a monotonic clock (virtual in the headless back end).
std::uint64_t BackendNowMs();
// Speaker tone: a frequency, or 0 for off.
void BackendTone(unsigned hertz);
// Whether a mouse can report buttons.
bool BackendMouseAvailable();

// ---- Implemented by console.cpp, called by back ends ------------------------------------------

// One keystroke: a character code, or 0 and a scan code for an extended key.
void ConsolePushKey(std::uint8_t ch, std::uint8_t scan);
// The mouse's button word changed (bit 0 left, bit 1 right).
void ConsoleSetButtons(std::uint16_t buttons);
// Ctrl-Break was pressed.
void ConsoleRaiseBreak();
// Nobody can answer any more: the input ended, or a terminating signal arrived.
void ConsoleRaiseGone(ConsoleEnd reason, int signal);
// The signal that ended the program (0 when none).
int ConsoleEndSignal();
