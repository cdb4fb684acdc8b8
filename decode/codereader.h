// The code reader: codes of a width chosen per call, packed least significant bit first with no
// alignment, taken a byte at a time from ReadMemberByte.
//
// State is one byte in hand: the bits of the most recently fetched byte not yet taken (the next
// one in bit 0), how many of them are left (0..8), and whether ReadMemberByte has answered -1
// for the member. The reader is never more than that one byte ahead of the codes it has
// returned. ReadCode is inline so that the decoder's loop keeps it in registers.
#pragma once

#include <bit>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "decode/memberbytes.h"

extern bool NeedFirstByte;  // raised before every member: no byte of it fetched yet

// Codes wider than this do not fit the 16-bit result beside the end value -1.
constexpr std::uint8_t MaxCodeWidth = 15;

// Entry k keeps the k lowest bits of a byte (k = 0..8).
constexpr std::uint8_t BitMaskTable[9] = {0x00, 0x01, 0x03, 0x07, 0x0F, 0x1F, 0x3F, 0x7F, 0xFF};
// Entry w keeps the w lowest bits of a code (w = 0..MaxCodeWidth).
constexpr std::uint16_t CodeMaskTable[MaxCodeWidth + 1] = {
    0x0000, 0x0001, 0x0003, 0x0007, 0x000F, 0x001F, 0x003F, 0x007F,
    0x00FF, 0x01FF, 0x03FF, 0x07FF, 0x0FFF, 0x1FFF, 0x3FFF, 0x7FFF};

struct CodeReaderState {
    std::uint8_t current;   // untaken bits of the byte in hand, the next in bit 0
    std::uint8_t bitsLeft;  // how many bits of it are untaken (0..8)
    bool ended;             // ReadMemberByte answered -1; stays until the next member
};

extern CodeReaderState Reader;

// ReadCode for the first code of a member: fetches the member's first byte.
std::int16_t ReadFirstCode(std::uint8_t width);

// ReadCode inside a run of member bytes with at least RunWordBytes left: the code's bytes and
// the one fetched at once when the last of them is used up are at most two. The run's next
// bytes go above the untaken bits all at once; of them, the code takes what it needs, the byte
// its last bit lies in becomes the byte in hand, and when the code ends exactly at a byte's
// end, the next byte is the one in hand, fetched at once as the reader always does.
inline std::int16_t ReadCodeInRun(std::uint8_t width) {
    const std::uint8_t* at = MemberRun.next;
    std::uint32_t ahead;
    std::memcpy(&ahead, at, sizeof ahead);
    if constexpr (std::endian::native == std::endian::big) ahead = __builtin_bswap32(ahead);
    unsigned have = Reader.bitsLeft;
    std::uint64_t bits = Reader.current | (static_cast<std::uint64_t>(ahead) << have);
    // Bit `width - have` of the run's bytes is the first one left over; the byte it lies in
    // is the new byte in hand, which the reader has fetched.
    unsigned over = width - have + 8;
    unsigned left = 8 - (over & 7);
    MemberRun.next = at + (over >> 3);
    Reader.current = static_cast<std::uint8_t>((bits >> width) & BitMaskTable[left]);
    Reader.bitsLeft = static_cast<std::uint8_t>(left);
    return static_cast<std::int16_t>(bits & CodeMaskTable[width]);
}

// The next `width` bits as an unsigned code, or -1 when the data ends before all of them.
inline std::int16_t ReadCode(std::uint8_t width) {
    assert(width >= 1 && width <= MaxCodeWidth);
    if (NeedFirstByte) return ReadFirstCode(width);
    // A run is never open over the end of the data, so the end need not be looked at here.
    if (MemberRun.next < MemberRun.wordEnd) return ReadCodeInRun(width);
    if (Reader.ended) return -1;
    // The untaken bits first, then whole bytes above them until the code is complete; the bits
    // of an incomplete code are dropped at the end of the data.
    std::uint32_t bits = Reader.current;
    unsigned have = Reader.bitsLeft;
    while (have < width) {
        std::int16_t next = ReadMemberByte();
        if (next < 0) {
            Reader.ended = true;
            return -1;
        }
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
        if (next < 0) {
            Reader.ended = true;
        } else {
            Reader.current = static_cast<std::uint8_t>(next);
            Reader.bitsLeft = 8;
        }
    }
    return static_cast<std::int16_t>(bits & CodeMaskTable[width]);
}
