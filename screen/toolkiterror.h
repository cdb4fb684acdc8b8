// The toolkit's error report: the code of the last failing call (0 after a successful one), the
// switch that makes an error end the program, and the codes the save slots and windows give.
#pragma once

#include <cstdint>

extern std::uint16_t ToolkitError;  // 0 after a successful call; the codes below otherwise
extern bool HaltOnError;            // end the program on an error (off)

constexpr std::uint16_t ErrSlotNumber = 1;
constexpr std::uint16_t ErrTooManyWindows = 2;
constexpr std::uint16_t ErrNoMemory = 3;
constexpr std::uint16_t ErrDiscardEmpty = 6;
constexpr std::uint16_t ErrRestoreEmpty = 7;

// Records an error code; with HaltOnError on, ends the program.
void SetToolkitError(std::uint16_t code);
