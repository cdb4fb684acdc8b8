// The output sink: creating the file of the member being installed, finishing it with its
// stored date and time, and Hex8. The buffered writer with the CRC-32 is decode/outputbytes.h.
#pragma once

#include <cstdint>
#include <string>

#include "decode/outputbytes.h"

// Creates the member's file below DestDir, which takes the member's name only when
// FinishOutput has it complete; false when it cannot be created. In a check it only starts the
// buffer.
bool CreateOutput();
// The system's error number of the last creation or naming that failed.
int OutputCreateError();
// Flushes, stamps the stored date and time, applies permissions recorded in the extra field,
// gives the file the member's name and closes it. A `sound` member's file replaces whatever
// had the name; a damaged one's only takes a name nothing had, an existing file being kept and
// the damaged data given up. False, with the system's error number (OutputCreateError), when
// the name cannot be taken; the file is given up then.
bool FinishOutput(bool sound);
// A member whose damaged data stopped the pass: the part of it written so far takes the
// member's name where no file has it, as data that fails its CRC does, and is closed.
void KeepStoppedOutput();
std::string Hex8(std::uint32_t value);
