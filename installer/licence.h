// The licence an installer may carry (the installer record's Licence field): shown in a panel
// of its own before the destination is asked for, and printed by --license. Nothing is
// written before it is accepted.
#pragma once

#include <string>

// The licence, wrapped, in code page 437; empty when the installer carries none.
const std::string& InstallerLicence();

// Prints the licence in UTF-8 on standard output (nothing when there is none).
void PrintLicence();

// Shows the licence panel over rows 4 to 24 until the person accepts or declines it: true for
// Accept. The screen under the panel is given back either way.
bool AskLicence();
