// Start-up and the main sequence with its passes.
#pragma once

#include <cstdint>

// The whole run from the first screen to the last pass; run inside RunProgram.
void MainSequence();
// The installer program: starts the console and the toolkit, runs the main sequence through
// the exit chain, gives the console back. Returns the exit code.
int RunInstaller();
