// The member decoders beyond stored and shrunk, by method number: deflate (8), LZMA (14) and
// xz (95). Each decodes one member at a time, its bytes taken through the member-byte interface
// (decode/memberbytes.h) and its output given to the output sink (decode/outputbytes.h); a
// member's damaged data ends it with DamagedDataMessage through the same fatal path as the
// unshrink decoder's invalid code.
//
// A decoder's life for one member: setup (before the member's file is created: false when the
// memory it needs is refused), decode (memory refused there, as an LZMA dictionary's can be,
// has run out as any other does mid-pass: std::bad_alloc), release. ReleaseMethodDecoders gives
// back whatever any of them, or the unshrink decoder, holds, however the member ended, and may be
// called at any time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr std::uint16_t MethodDeflated = 8;
constexpr std::uint16_t MethodLzma = 14;
constexpr std::uint16_t MethodXz = 95;

// The general-purpose flag of an LZMA member whose data ends in an end-of-stream marker.
constexpr std::uint16_t LzmaEndMarkerFlag = 1 << 1;

// The largest dictionary an LZMA or xz member may ask for; a larger one is damaged data, so
// that no member makes the installer allocate without bound.
constexpr std::uint32_t MaxDictionaryBytes = 64u << 20;

// What a decoder is told about the member before it starts.
struct MemberShape {
    std::uint16_t method;      // the member's method
    std::uint16_t flags;       // its general-purpose flags (LzmaEndMarkerFlag)
    std::uint32_t packedSize;  // data bytes in the archive
    std::uint32_t size;        // bytes its header says it decodes to; more is damaged data
};

// One decoder beyond stored and shrunk.
struct MemberDecoder {
    std::uint16_t method;                     // the method it decodes
    bool (*setup)(const MemberShape& shape);  // false: the memory it needs is refused
    void (*decode)();                         // decodes the member set up last
    void (*release)();                        // gives back what it holds (also when none)
};

// The message of damaged deflate, LZMA or xz data: the member cannot go on.
constexpr const char* DamagedDataMessage = "Invalid compressed data encountered!";

// The decoder of `method`, or null for a method none of them decodes (stored and shrunk
// included: those are the engine's own).
const MemberDecoder* MethodDecoder(std::uint16_t method);

// Every method the decoders decode, in increasing order.
std::vector<std::uint8_t> DecodedMethods();

// Gives back what every decoder holds, the unshrink decoder's blocks first.
void ReleaseMethodDecoders();

// The method as a listing names it: "Stored", "Shrunk", "Deflate", "LZMA", "xz", or
// "Method N" for any other.
std::string MethodLabel(std::uint16_t method);
