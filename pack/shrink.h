// The shrink compressor: dynamic LZW for members stored with method 1. Codes are 9 to 13 bits
// wide, packed least significant bit first with no alignment; 256 then 1 widens the codes by one
// bit, 256 then 2 frees every leaf code of the table.
//
// The encoder holds an exact model of the table the decoder builds while it reads the stream:
// each code's prefix, suffix byte and child count, and the list of free codes in the order the
// decoder hands them out. The decoder defines a string one code late: on reading code X it adds
// (the code before X, first byte of X). The model does the same, so at a partial clear it
// knows precisely which codes the decoder frees, and which code each new string gets after it.
// The longest-match search finds the code of (prefix code, byte) in a direct table when the
// prefix is a literal, and in a hash table otherwise; a clear takes the freed strings out of both.
// Everything is fixed-size; no memory is taken per byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr int ShrinkTableSize = 8192;     // codes 0..8191
constexpr int ShrinkLiteralCount = 256;   // codes 0..255 stand for themselves
constexpr int ShrinkEscape = 256;         // never defined; introduces 1 or 2
constexpr int ShrinkWiden = 1;            // 256, 1: the next code is one bit wider
constexpr int ShrinkPartialClear = 2;     // 256, 2: free every code that has no children
constexpr int ShrinkFirstFreeCode = 257;  // the first code the decoder defines
constexpr int ShrinkMinBits = 9;          // width of the first code
constexpr int ShrinkMaxBits = 13;         // the widest code; 8191 fits
constexpr int ShrinkHashSlots = 65536;    // eight times the table, so probes stay short
constexpr int ShrinkPendingBytes = 4096;  // compressed bytes gathered before they join `output`

struct ShrinkEncoder {
    std::int16_t prefix[ShrinkTableSize];     // model: prefix code of each code, -1 for none
    std::uint8_t suffix[ShrinkTableSize];     // model: last byte of each code's string
    std::uint16_t children[ShrinkTableSize];  // model: codes whose prefix is this code
    std::uint16_t freeList[ShrinkTableSize];  // model: free codes, slots 257..8191 used
    std::uint16_t freeIndex;                  // model: next slot handed out; 8192 when none
    std::uint16_t hashCode[ShrinkHashSlots];  // codes with a code prefix by their hash; 0 empty
    std::uint16_t slotOf[ShrinkTableSize];    // the hash slot of each code there
    std::uint16_t literalChild[ShrinkLiteralCount * 256];  // code of (literal, byte); 0 none
    std::uint8_t codeSize;                                 // width of the next code written
    int previous;                              // last code written (not escapes), -1 none
    int current;                               // code of the string being matched, -1 none
    std::uint64_t bitBuffer;                   // bits not yet written, the oldest in bit 0
    int bitCount;                              // how many of them
    std::uint8_t pending[ShrinkPendingBytes];  // whole bytes written, not yet in `output`
    int pendingCount;                          // how many of them
    std::vector<std::uint8_t> output;          // compressed bytes the caller has not taken
    std::uint64_t bytesIn;                     // uncompressed bytes fed so far
    std::uint64_t bytesOut;                    // compressed bytes produced so far
    std::uint32_t clears;                      // partial clears written
    std::uint32_t widenings;                   // widenings written
    bool searchInUse = false;                  // the two search tables hold only the model's codes
};

// Readies the encoder for a new member.
void ShrinkStart(ShrinkEncoder& encoder);
// Compresses the next piece of the member; its compressed bytes are appended to `output`.
void ShrinkFeed(ShrinkEncoder& encoder, const std::uint8_t* data, std::size_t size);
// Writes the last code and the last partial byte into `output`.
void ShrinkFinish(ShrinkEncoder& encoder);
// Whether the search holds exactly the codes the model defines, each once: those with a literal
// prefix in the direct table, the others in the hash, reachable from their home slot without
// crossing an empty one and with its slot recorded (for tests: what every clear must keep true).
bool ShrinkSearchMatchesModel(const ShrinkEncoder& encoder);
// The shrunk form of a whole buffer.
std::vector<std::uint8_t> ShrinkBuffer(const std::uint8_t* data, std::size_t size);
