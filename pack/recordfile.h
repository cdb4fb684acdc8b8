// The installer record in installer files: found by its marker, read as InstallerRecordRoom
// bytes behind it (fewer where the file ends, which the record's parser takes as damage), and
// written in place, so the stub keeps its size and its PayloadOffset.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "payload/installerrecord.h"

// Where the room behind a stub's installer record marker lies. The stub must hold the marker
// exactly once, with the whole room inside the file; throws PackError otherwise.
std::uint64_t CheckedInstallerRecordRoom(const std::string& stubPath);

// Writes `record` into the room at `roomAt` of `out` (the installer being written, whose stub
// is already in place), then puts the file position back at the end. Throws PackError when the
// record does not fit its room.
void WriteInstallerRecord(std::FILE* out, const std::string& outPath, std::uint64_t roomAt,
                          const InstallerRecord& record);

// The installer record of an installer or stub (behind the first marker in the file). A file
// without the marker (a bare archive, an installer of another packer) holds none: Empty.
InstallerRecordState ReadInstallerRecordOf(const std::string& path, InstallerRecord& record);
