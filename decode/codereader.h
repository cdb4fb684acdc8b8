// The code reader: codes of a width chosen per call, packed least significant bit first with no
// alignment, taken a byte at a time from ReadMemberByte.
#pragma once

#include <cstdint>

extern bool NeedFirstByte;  // raised before every member: no byte of it fetched yet
extern const std::uint8_t BitMaskTable[9];  // entry k keeps the k lowest bits (1..8)

std::int16_t ReadCode(std::uint8_t width);
