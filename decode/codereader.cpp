// The code reader: turns the current member's data bytes into codes of a width the caller picks
// per call, least significant bit first, with no alignment between codes.
//
// State is one byte in hand: the bits of the most recently fetched byte not yet taken (the next
// one in bit 0), how many of them are left (0..8), and what ReadMemberByte answered last (a byte
// 0..255, or -1 once the member's data has ended). The reader is never more than that one byte
// ahead of the codes it has returned.
#include "decode/codereader.h"

#include <cassert>

#include "payload/extract.h"

bool NeedFirstByte = true;
const std::uint8_t BitMaskTable[9] = {0x00, 0x01, 0x03, 0x07, 0x0F, 0x1F, 0x3F, 0x7F, 0xFF};

namespace {

// Codes wider than this do not fit the 16-bit result beside the end value -1.
constexpr std::uint8_t MaxCodeWidth = 15;

struct CodeReaderState {
    std::uint8_t current = 0;       // untaken bits of the byte in hand, the next in bit 0
    std::uint8_t bitsLeft = 0;      // how many bits of it are untaken
    std::int16_t lastFetched = -1;  // ReadMemberByte's last answer; -1 stays until the next member
};

CodeReaderState Reader;

// Takes the next byte of the member into hand; false once the data has ended.
bool FetchByte() {
    Reader.lastFetched = ReadMemberByte();
    if (Reader.lastFetched < 0) return false;
    Reader.current = static_cast<std::uint8_t>(Reader.lastFetched);
    Reader.bitsLeft = 8;
    return true;
}

}  // namespace

// The next `width` bits as an unsigned code, or -1 when the data ends before all of them.
std::int16_t ReadCode(std::uint8_t width) {
    assert(width >= 1 && width <= MaxCodeWidth);
    if (NeedFirstByte) {
        if (!FetchByte()) return -1;
        NeedFirstByte = false;
    }
    std::uint8_t remaining = width;
    std::uint16_t code = 0;
    while (remaining > 0) {
        if (Reader.lastFetched < 0) break;
        std::uint8_t take = remaining < Reader.bitsLeft ? remaining : Reader.bitsLeft;
        code = static_cast<std::uint16_t>(
            code | ((Reader.current & BitMaskTable[take]) << (width - remaining)));
        Reader.current = static_cast<std::uint8_t>(Reader.current >> take);
        remaining = static_cast<std::uint8_t>(remaining - take);
        Reader.bitsLeft = static_cast<std::uint8_t>(Reader.bitsLeft - take);
        // The next byte is fetched as soon as this one is used up, even when the code is
        // complete: at a member whose data ends on a code boundary, the end is known before the
        // next code is asked for.
        if (Reader.bitsLeft == 0 && !FetchByte()) break;
    }
    if (remaining != 0) return -1;
    return static_cast<std::int16_t>(code);
}
