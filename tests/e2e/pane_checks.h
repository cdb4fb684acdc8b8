// Checks of a pane after the program in it has ended, shared by the end-to-end tests: the
// terminal must be given back exactly as it was found.
#pragma once

#include <string>

#include "tests/e2e/tmux_harness.h"

// The line printed before the program (`marker`) is on the screen again and the program's
// picture (a text only it shows, `pictureText`) is gone; the alternate screen is left, the
// cursor shown, mouse reporting off, the terminal's modes as before, and no sanitizer report.
void ExpectTerminalGivenBack(TmuxPane& pane, const std::string& marker,
                             const std::string& pictureText);
