// Member extraction: one pass over the archive, installing every member whose name matches a
// mask, through the counted reader ReadMemberByte that hands out exactly the member's data.
#pragma once

#include <cstdint>

#include "payload/stream.h"

extern std::int32_t BytesLeft;  // member data bytes not yet handed out

constexpr std::int32_t BarStep = 10;  // the bars move on every 10th member byte

void ExtractPayload();
void InstallMember();
void ExtractMember();

// Adds member bytes handed out to the overall count; a count past 2^31 wraps instead of
// overflowing (only a damaged archive of that size gets there).
inline void CountOverallRead(std::int32_t bytes) {
    Stream.OverallRead = static_cast<std::int32_t>(static_cast<std::uint32_t>(Stream.OverallRead) +
                                                   static_cast<std::uint32_t>(bytes));
}

// ReadMemberByte for the bytes that move the bars or find the member's data used up.
std::int16_t ReadMemberByteSlow();
// The next data byte of the current member (0..255), or -1 when its data is used up or the file
// has ended. The bars move on every byte whose remaining count is a multiple of 10; the other
// bytes take the inline path.
inline std::int16_t ReadMemberByte() {
    if (BytesLeft % BarStep != 0) {
        std::int16_t b = ReadPayloadByte();
        CountOverallRead(1);
        --BytesLeft;
        return b;
    }
    return ReadMemberByteSlow();
}
