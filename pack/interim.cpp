// Stand-in for the output sink's CRC-32 while its source is not in the tree yet. The build adds
// this file only while payload/output.cpp is missing, and it goes away once that arrives.
#include "payload/output.h"

std::uint32_t CrcUpdate(std::uint8_t b, std::uint32_t crc) {
    crc ^= b;
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    return crc;
}
