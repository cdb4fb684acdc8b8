// The code reader's state and its start on a member's first byte; the reading itself is inline
// in the header.
#include "decode/codereader.h"

bool NeedFirstByte = true;
CodeReaderState Reader = {0, 0, true};

// Takes the member's first byte into hand, then reads the code as every later one is read. A
// member with no data leaves the flag raised.
std::int16_t ReadFirstCode(std::uint8_t width) {
    std::int16_t first = ReadMemberByte();
    Reader.ended = first < 0;
    if (Reader.ended) return -1;
    Reader.current = static_cast<std::uint8_t>(first);
    Reader.bitsLeft = 8;
    NeedFirstByte = false;
    return ReadCode(width);
}
