// Every exit code the programs end with, in one place.
//
// The full-screen installer ends with 0 at every end of an installation and with 255 after
// Ctrl-Break; its command-line modes, and sfxpack, answer a script's question with the codes
// below.
#pragma once

constexpr int ExitOk = 0;             // done, everything sound
constexpr int ExitFailed = 1;         // a check found a fault, or a member was not installed
constexpr int ExitInput = 2;          // a usage or input error
constexpr int ExitDamaged = 3;        // the archive itself is damaged
constexpr int ExitWriteFailed = 4;    // a file or directory could not be written or made
constexpr int ExitLicence = 5;        // --target without --accept-license on a licensed installer
constexpr int ExitNoMemory = 6;       // memory ran out
constexpr int ExitCtrlBreak = 255;    // the full-screen installer after Ctrl-C (Ctrl-Break)
constexpr int ExitInterrupted = 130;  // ended by SIGINT (128 + 2)
constexpr int ExitTerminated = 143;   // ended by SIGTERM (128 + 15)
