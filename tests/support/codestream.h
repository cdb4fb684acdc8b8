// A writer of code streams for hand-built shrunk members: codes of any width from 1 to 16 bits,
// packed least significant bit first one after the other, with no alignment between codes.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

struct CodeStream {
    std::string bytes;          // the whole bytes written so far
    std::uint32_t pending = 0;  // bits not yet making a whole byte, the earliest in bit 0
    int pendingBits = 0;        // how many of them there are (0..7)
};

// One code and the width it is written with.
struct WidthCode {
    unsigned code;
    int width;
};

// Appends the low `width` bits of `code`.
void PutCode(CodeStream& stream, unsigned code, int width);
// The bytes of the stream, its last byte filled up with zero bits.
std::string FinishCodes(CodeStream& stream);
// The bytes of a list of codes, each with its own width.
std::string PackCodes(std::initializer_list<WidthCode> codes);
// The bytes of a list of codes that are all 9 bits wide.
std::string PackCodes9(std::initializer_list<unsigned> codes);
