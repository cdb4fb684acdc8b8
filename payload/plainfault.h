// The engine's faults in plain words, for the line front ends: each message of the engine
// carries, beside the texts its boxes show, one short line of its own ("skipped: unknown
// compression method 8", "damaged: CRC 1A2B3C4D, expected 5E6F7A8B"), and a member whose file
// cannot be created is told apart by what refused it: the destination's own entries (a
// directory or a read-only file of its name, a symbolic link on its way) or the system.
#pragma once

#include <cstdint>
#include <string>

#include "payload/frontend.h"

// The message with its plain line.
EngineMessage WithPlain(EngineMessage message, const std::string& plain);

// A text of the boxes as plain words: in lower case, its closing "!" or "." dropped ("Invalid
// code encountered!" becomes "invalid code encountered").
std::string PlainWords(const std::string& text);

// Eight upper-case hexadecimal digits.
std::string PlainHex(std::uint32_t value);

// Whether the file of the DOS path `dosPath` could not be created, with the system's error
// `hostError`, because of what stands in the destination: a directory of its name, a file
// there that may not be written, a symbolic link on its way (ELOOP, the installer's own
// refusal); false where the system refused a new entry.
bool DestinationRefuses(const std::string& dosPath, int hostError);
