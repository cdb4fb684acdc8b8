// The install request: everything one pass over the archive needs (which file, where it goes,
// which members, the two I/O buffers, the front end), in one struct the caller fills, and the
// two functions that set a pass up and clean it up. The full-screen installer, the command
// line, the packer's inspection, the tests, the benchmarks and the fuzz targets all go through
// them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "payload/frontend.h"

constexpr int MaxMasks = 1;
// ArchiveOffset for the offset stamped into the running installer (PayloadOffset).
constexpr std::int32_t StampedOffset = -1;

struct InstallRequest {
    std::string ArchivePath;              // the file holding the archive (argument zero)
    std::int32_t ArchiveOffset;           // where the archive starts in it, or StampedOffset
    std::string DestDir;                  // destination directory (DOS path), ending in "\"
    std::string FileMasks[MaxMasks + 1];  // masks numbered from 1
    std::uint16_t MaskCount;              // masks in use
    bool CheckOnly;                       // decode and compare every CRC, create nothing
    bool ZipLetters;                      // the archive has "PK" signatures (an ordinary .zip)
    const EngineFrontEnd* FrontEnd;       // where messages, bars and stops go
    std::uint8_t* InBuffer;               // IoBufferSize bytes, allocated by BeginPass
    std::uint8_t* OutBuffer;              // IoBufferSize bytes, allocated by BeginPass
    bool Incomplete;                      // set when a member was given up for want of memory
    // The methods beyond stored and shrunk the installer declares (payload/declaredmethods.h):
    // a member of any other is of an unknown method. Empty: none declared.
    std::vector<std::uint8_t> DeclaredMethods = {};
};

extern InstallRequest Request;

// Allocates the two I/O buffers and wires them, the front end and the check switch into the
// stream, the sink and the decoders; false (with nothing held) when memory is refused.
bool BeginPass();
// Gives back what a pass holds, however it ended: open files, the decoder's tables, the run,
// the buffers.
void EndPass();

// Test-only: with `off`, every run of member bytes is empty, so every byte goes through the
// counted reader one at a time (the plain path the fast runs must match).
void SetMemberRunsOff(bool off);
bool MemberRunsOff();

// A message of the engine's own, for the front end.
EngineMessage PassMessage(EngineFault fault, const std::string& member, const std::string& line1,
                          const std::string& line2, const std::string& line3,
                          const std::string& line4, const std::string& prompt, int hostError = 0);
// Says a stopping fault through the front end and throws PassStop.
[[noreturn]] void StopPass(const EngineMessage& message);
// Gives the pass up without a message (PassStop, not told).
[[noreturn]] void AbandonPass();
