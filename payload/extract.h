// Member extraction: one pass over the archive, installing every member whose name matches a
// mask, through the counted reader ReadMemberByte that hands out exactly the member's data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "decode/memberbytes.h"
#include "payload/stream.h"

extern std::int32_t BytesLeft;  // member data bytes not yet handed out

constexpr std::int32_t BarStep = 10;  // the bars move on every 10th member byte

void ExtractPayload();
void InstallMember();
// Fills the open output with the member's data and completes the CRC; true when it matches the
// stored one.
bool ExtractMember();
// After FinishOutput: the CRC warning for a member whose CRC is not the stored one.
void ReportMemberCrc();
// Whether the installer places a member of this name: inside the destination (no leading "\",
// no ":", no ".." component), no wildcard, and a last component that names a file (not empty,
// ".", or only dots).
bool MemberNamePlaceable(std::string_view name);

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

// The member-byte hooks of the counted reader, for the decoders (set by BeginPass).
MemberByteHooks CountedMemberBytes();
