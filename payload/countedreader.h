// The counted reader: hands out exactly the current member's data bytes to the decoders, counts
// them down in BytesLeft and up in the stream's OverallRead, and moves the two bars on every
// BarStep-th byte; for the decoders it opens runs of member bytes inside the input buffer and
// counts them when they close. It also keeps what the member's data met (a damaged-data fault)
// and the test-only switch that turns the runs off.
#pragma once

#include <cstdint>

#include "decode/memberbytes.h"
#include "payload/stream.h"

extern std::int32_t BytesLeft;  // member data bytes not yet handed out

constexpr std::int32_t BarStep = 10;  // the bars move on every 10th member byte

// What the current member's extraction met besides its CRC.
struct MemberFaults {
    bool dataFault = false;  // the decoder reported damaged data and went on
};

extern MemberFaults Faults;  // the current member's

// The overall count with `bytes` more member bytes handed out; a count past 2^31 wraps instead
// of overflowing (only a damaged archive of that size gets there).
inline std::int32_t OverallReadAfter(std::int32_t bytes) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(Stream.OverallRead) +
                                     static_cast<std::uint32_t>(bytes));
}
// Adds member bytes handed out to the overall count.
inline void CountOverallRead(std::int32_t bytes) {
    Stream.OverallRead = OverallReadAfter(bytes);
}

// The bars after a run of `run` bytes handed out at once from BytesLeft on.
void DrawBarsForRun(std::int32_t run);

// The member-byte hooks of the counted reader, for the decoders (set by BeginPass).
MemberByteHooks CountedMemberBytes();

// Test-only: with `off`, every run of member bytes is empty, so every byte goes through the
// counted reader one at a time (the plain path the fast runs must match).
void SetMemberRunsOff(bool off);
bool MemberRunsOff();
