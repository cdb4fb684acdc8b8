// A strict reader of shrunk streams for the tests: it decodes a stream as the installer's
// decoder does and, on top, reports every construct that decoders may read differently (a code
// wider than 13 bits, a table that fills up, a clear that frees the previous code, an
// undefined code other than the one due next, a chain through a freed code, spare bits beyond
// the last byte), with counts of what the stream did.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ShrinkCheck {
    std::vector<std::uint8_t> output;  // the decoded bytes
    std::vector<std::string> faults;   // each construct another decoder may read differently
    int maxWidth = 0;                  // the widest code read
    int clears = 0;                    // 256, 2 sequences
    int widenings = 0;                 // 256, 1 sequences
    int codes = 0;                     // string codes read
    int undefinedCodes = 0;            // codes read before they were defined
};

ShrinkCheck CheckShrunk(const std::vector<std::uint8_t>& stream);
