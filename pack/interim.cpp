// Stand-ins for two engine services that are not in the tree yet: the CRC-32 of the output sink
// and the DOS stamp of a host time. The build adds this file only while their own sources are
// missing, and it goes away once they arrive.
#include <ctime>

#include "payload/output.h"
#include "platform/dostime.h"

#ifdef TAVO_INTERIM_CRC
std::uint32_t CrcUpdate(std::uint8_t b, std::uint32_t crc) {
    crc ^= b;
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    return crc;
}
#endif

#ifdef TAVO_INTERIM_DOSTIME
DosStamp HostTimeToDosStamp(std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    if (local.tm_year < 80) return DosStamp{(1 << 5) | 1, 0};
    if (local.tm_year > 207) return DosStamp{(127 << 9) | (12 << 5) | 31, (23 << 11) | (59 << 5) | 29};
    DosStamp s;
    s.date = static_cast<std::uint16_t>(((local.tm_year - 80) << 9) | ((local.tm_mon + 1) << 5) |
                                        local.tm_mday);
    s.time = static_cast<std::uint16_t>((local.tm_hour << 11) | (local.tm_min << 5) |
                                        (local.tm_sec / 2));
    return s;
}
#endif
