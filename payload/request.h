// The install request: everything one pass over the archive needs (which file, where it goes,
// which members, the two I/O buffers, the front end), in one struct made whole by MakeRequest,
// and the two ways a pass stops (said through the front end, or given up without a word). The
// full-screen installer, the command line, the packer's inspection, the tests, the benchmarks
// and the fuzz targets all make their request with MakeRequest.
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
    std::vector<std::uint8_t> DeclaredMethods;
};

extern InstallRequest Request;

// What a caller chooses for a pass, named with designated initialisers; a field it leaves out
// takes the default shown.
struct RequestChoice {
    std::string ArchivePath = "";                    // the file holding the archive
    std::int32_t ArchiveOffset = StampedOffset;      // where the archive starts in it
    std::string DestDir = "";                        // destination directory (DOS path), or ""
    std::string FileMask = "*.*";                    // the one mask a member's name must match
    bool CheckOnly = false;                          // decode and compare every CRC, create nothing
    bool ZipLetters = false;                         // the archive has "PK" signatures
    const EngineFrontEnd* FrontEnd = nullptr;        // where messages, bars and stops go
    std::vector<std::uint8_t> DeclaredMethods = {};  // methods beyond 0 and 1 it may decode
};

// The request for a new pass: what `choice` names, its mask as the only one, no buffers (BeginPass
// allocates them) and nothing given up yet. Assigned to `Request` before BeginPass, it leaves
// nothing of an earlier pass behind.
InstallRequest MakeRequest(const RequestChoice& choice);

// A message of the engine's own, for the front end.
EngineMessage PassMessage(EngineFault fault, const std::string& member, const std::string& line1,
                          const std::string& line2, const std::string& line3,
                          const std::string& line4, const std::string& prompt, int hostError = 0);
// Says a stopping fault through the front end and throws PassStop.
[[noreturn]] void StopPass(const EngineMessage& message);
// Gives the pass up without a message (PassStop, not told).
[[noreturn]] void AbandonPass();
