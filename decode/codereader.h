// The code reader: codes of a width chosen per call, packed least significant bit first with no
// alignment, taken a byte at a time from ReadMemberByte.
//
// State is one byte in hand: the bits of the most recently fetched byte not yet taken (the next
// one in bit 0), how many of them are left (0..8), and what ReadMemberByte answered last (a byte
// 0..255, or -1 once the member's data has ended). The reader is never more than that one byte
// ahead of the codes it has returned. ReadCode is inline so that the decoder's loop keeps it in
// registers.
#pragma once

#include <cassert>
#include <cstdint>

#include "payload/extract.h"

extern bool NeedFirstByte;  // raised before every member: no byte of it fetched yet

// Codes wider than this do not fit the 16-bit result beside the end value -1.
constexpr std::uint8_t MaxCodeWidth = 15;

struct CodeReaderState {
    std::uint8_t current;      // untaken bits of the byte in hand, the next in bit 0
    std::uint8_t bitsLeft;     // how many bits of it are untaken (0..8)
    std::int16_t lastFetched;  // ReadMemberByte's last answer; -1 stays until the next member
};

extern CodeReaderState Reader;

// ReadCode for the first code of a member: fetches the member's first byte.
std::int16_t ReadFirstCode(std::uint8_t width);

// The next `width` bits as an unsigned code, or -1 when the data ends before all of them.
inline std::int16_t ReadCode(std::uint8_t width) {
    assert(width >= 1 && width <= MaxCodeWidth);
    if (NeedFirstByte) return ReadFirstCode(width);
    if (Reader.lastFetched < 0) return -1;
    // The untaken bits first, then whole bytes above them until the code is complete; the bits
    // of an incomplete code are dropped at the end of the data.
    std::uint32_t bits = Reader.current;
    unsigned have = Reader.bitsLeft;
    while (have < width) {
        std::int16_t next = ReadMemberByte();
        Reader.lastFetched = next;
        if (next < 0) return -1;
        bits |= static_cast<std::uint32_t>(next) << have;
        have += 8;
    }
    have -= width;
    Reader.current = static_cast<std::uint8_t>(bits >> width);
    Reader.bitsLeft = static_cast<std::uint8_t>(have);
    // The next byte is fetched as soon as this one is used up, even when the code is complete:
    // at a member whose data ends on a code boundary, the end is known before the next code is
    // asked for.
    if (have == 0) {
        std::int16_t next = ReadMemberByte();
        Reader.lastFetched = next;
        if (next >= 0) {
            Reader.current = static_cast<std::uint8_t>(next);
            Reader.bitsLeft = 8;
        }
    }
    return static_cast<std::int16_t>(bits & ((1u << width) - 1));
}
