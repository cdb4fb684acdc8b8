// The output sink: creating the file of the member being installed, finishing it with its
// stored date and time, and Hex8. The buffered writer with the CRC-32 is decode/outputbytes.h.
#pragma once

#include <cstdint>
#include <string>

#include "decode/outputbytes.h"

// Creates (or empties) the member's file below DestDir; false when it cannot be created. In a
// check it only starts the buffer.
bool CreateOutput();
// The system's error number of the last creation that failed.
int OutputCreateError();
// Flushes, stamps the stored date and time, applies permissions recorded in the extra field, and
// closes.
void FinishOutput();
std::string Hex8(std::uint32_t value);
