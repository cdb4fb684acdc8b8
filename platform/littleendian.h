// Little-endian numbers in byte buffers, as the archive's records, the stub's stamped records and
// the extra fields store them: the lowest byte first.
#pragma once

#include <cstdint>

// The 16-bit number at `bytes`.
inline std::uint16_t ReadLe16(const std::uint8_t* bytes) {
    return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

// The 32-bit number at `bytes`.
inline std::uint32_t ReadLe32(const std::uint8_t* bytes) {
    return static_cast<std::uint32_t>(ReadLe16(bytes)) |
           (static_cast<std::uint32_t>(ReadLe16(bytes + 2)) << 16);
}

// Stores the low 16 bits of `value` at `bytes`.
inline void StoreLe16(std::uint8_t* bytes, std::uint32_t value) {
    bytes[0] = static_cast<std::uint8_t>(value);
    bytes[1] = static_cast<std::uint8_t>(value >> 8);
}

// Stores `value` at `bytes`.
inline void StoreLe32(std::uint8_t* bytes, std::uint32_t value) {
    StoreLe16(bytes, value & 0xFFFF);
    StoreLe16(bytes + 2, value >> 16);
}
