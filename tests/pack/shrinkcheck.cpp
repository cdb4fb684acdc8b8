// The strict reader: its own table of prefix, suffix and child count per code, a free list
// refilled in ascending order by each clear, codes taken least significant bit first.
#include "tests/pack/shrinkcheck.h"

#include <algorithm>
#include <memory>

namespace {

// From 257 up, a slot is free while its prefix is -1. `children` counts the defined codes whose
// prefix is that code; a clear frees the codes where it is 0.
struct CheckTable {
    int prefix[8192];  // -1: none (literal, 256, free)
    int suffix[8192];
    int children[8192];
    int freeCodes[8192];  // slots 257..8191
    int freeIndex = 257;  // 8192: none free
};

struct BitSource {
    const std::vector<std::uint8_t>& bytes;
    std::size_t bit = 0;
    // The next `width` bits as a number, or -1 when the stream has fewer left.
    int Take(int width) {
        // A failed read leaves `bit` where it was, so the check for a spare byte can still measure
        // what was left.
        if (bit + static_cast<std::size_t>(width) > bytes.size() * 8) return -1;
        int value = 0;
        for (int i = 0; i < width; ++i, ++bit) {
            value |= ((bytes[bit / 8] >> (bit % 8)) & 1) << i;
        }
        return value;
    }
};

}  // namespace

ShrinkCheck CheckShrunk(const std::vector<std::uint8_t>& stream) {
    ShrinkCheck check;
    auto table = std::make_unique<CheckTable>();
    CheckTable& t = *table;
    for (int c = 0; c < 8192; ++c) {
        t.prefix[c] = -1;
        t.suffix[c] = c < 256 ? c : 0;
        t.children[c] = 0;
        t.freeCodes[c] = c;
    }
    BitSource in{stream};
    int width = 9;
    int previous = in.Take(width);
    if (previous < 0) return check;
    if (previous > 255) check.faults.push_back("the first code is not a literal");
    previous &= 0xFF;
    check.maxWidth = width;
    check.codes = 1;
    check.output.push_back(static_cast<std::uint8_t>(previous));
    int firstByte = previous;
    std::vector<int> unwound;
    for (int code = in.Take(width); code >= 0; code = in.Take(width)) {
        if (code == 256) {
            int what = in.Take(width);
            if (what == 1) {
                ++width;
                ++check.widenings;
                if (width > 13) check.faults.push_back("a code wider than 13 bits");
                check.maxWidth = std::max(check.maxWidth, width);
            } else if (what == 2) {
                ++check.clears;
                if (previous >= 257 && t.children[previous] == 0) {
                    check.faults.push_back("a clear frees the previous code " +
                                           std::to_string(previous));
                }
                // The leaves are collected before any is removed, so a parent that loses its last
                // child here stays until the next clear. With 258 built on 257, this clear frees
                // 258 and the next can free 257.
                std::vector<int> leaves;
                for (int c = 257; c < 8192; ++c) {
                    if (t.children[c] == 0) leaves.push_back(c);
                }
                for (int c : leaves) {
                    if (t.prefix[c] >= 0) --t.children[t.prefix[c]];
                    t.prefix[c] = -1;
                    t.suffix[c] = 0;
                }
                // The list is packed against the end of the array: three leaves start at 8189, and
                // 8192 still means none free.
                t.freeIndex = 8192 - static_cast<int>(leaves.size());
                std::copy(leaves.begin(), leaves.end(), t.freeCodes + t.freeIndex);
            } else {
                check.faults.push_back("256 followed by " + std::to_string(what));
            }
            continue;
        }
        ++check.codes;
        // Codes this large need a width of 14 or more. The arrays end at 8191, so decoding stops
        // instead of only noting the fault.
        if (code > 8191) {
            check.faults.push_back("code above 8191");
            break;
        }
        unwound.clear();
        int walk = code;
        if (code >= 257 && t.prefix[code] < 0) {
            ++check.undefinedCodes;
            if (t.freeIndex == 8192 || t.freeCodes[t.freeIndex] != code) {
                check.faults.push_back("undefined code " + std::to_string(code) +
                                       " is not the one due next");
            }
            // The code stands for the previous string followed by that string's own first byte.
            // The byte goes in first because `unwound` is written out backwards.
            unwound.push_back(firstByte);
            walk = previous;
        }
        while (walk >= 257) {
            if (t.prefix[walk] < 0) {
                check.faults.push_back("a string runs through the free code " +
                                       std::to_string(walk));
                return check;
            }
            unwound.push_back(t.suffix[walk]);
            walk = t.prefix[walk];
        }
        firstByte = walk;
        check.output.push_back(static_cast<std::uint8_t>(firstByte));
        for (auto it = unwound.rbegin(); it != unwound.rend(); ++it) {
            check.output.push_back(static_cast<std::uint8_t>(*it));
        }
        if (t.freeIndex == 8192) {
            check.faults.push_back("a string added to a full table");
        } else {
            // The new entry is the previous string plus the first byte of the present one, so it
            // can be made only after the present code is decoded.
            int c = t.freeCodes[t.freeIndex++];
            if (t.freeIndex == 8192) check.faults.push_back("the table fills without a clear");
            t.prefix[c] = previous;
            t.suffix[c] = firstByte;
            ++t.children[previous];
        }
        previous = code;
    }
    // Up to seven bits of padding pass. Eight 9-bit codes fill nine bytes; a tenth byte leaves 8
    // bits, too few for a code, and is reported.
    if (stream.size() * 8 - in.bit >= 8) check.faults.push_back("a whole spare byte at the end");
    return check;
}
