// The free-space estimate made before an installation writes anything: what the members the
// request would install need on the destination's file system (each declared size rounded up
// to the file system's unit, a unit for each directory to be made, less what the regular files
// they replace take now, the largest of those excepted, since a file replaced whole stands
// beside its successor until the rename) and how many entries they add, against what the file
// system has free. Declared sizes may be wrong either way, so this is an estimate only: the writes
// stay checked.
#pragma once

#include <cstdint>
#include <string>

struct SpaceEstimate {
    bool known = false;               // the archive was walked and the file system answered
    bool enough = true;               // the members fit (also when nothing is known)
    bool bytesShort = false;          // the bytes fall short (else, when not enough, the entries)
    std::uint64_t bytesNeeded = 0;    // bytes the installation would take more than now
    std::uint64_t bytesFree = 0;      // bytes the file system has free for this user
    std::uint64_t entriesNeeded = 0;  // files and directories it would add
    std::uint64_t entriesFree = 0;    // entries the file system has free (when it counts them)
};

// Estimates the room the request's members need below its DestDir, on a pass set up with
// BeginPass; the archive is walked once more, with no message shown (damage is left for the
// installation to report) and nothing written.
SpaceEstimate EstimateSpace();

// A count of bytes as kilobytes with thousands separated ("1,234 KB"), rounded up or down.
std::string KilobyteText(std::uint64_t bytes, bool roundUp);
// A count with thousands separated ("12,000").
std::string CountText(std::uint64_t count);
