// The exit handler and the error report: every end of the program passes through ExitHandler,
// which reports a pending run-time failure with the text of its code, or confirms a completed
// installation, and then gives back the start-up video mode, screen and blinking. Also the
// InstallAborted flag, FatalStop, and the blink switch.
#pragma once

#include <string>

#include "platform/program.h"

extern bool InstallAborted;        // false at start, never cleared
extern ExitProc PreviousExitProc;  // the handler installed before ExitHandler

void ExitHandler();
// The text of a run-time failure code; empty for a code the table does not hold.
std::string ErrorText(std::uint16_t code);
[[noreturn]] void FatalStop(const std::string& line1, const std::string& line2,
                            const std::string& line3, const std::string& line4,
                            const std::string& line5);
// Gives up without a message: InstallAborted, then the end with exit code 0.
[[noreturn]] void AbandonInstall();
void BlinkOff();
void BlinkOn();
