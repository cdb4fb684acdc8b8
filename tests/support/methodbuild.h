// Member data of the methods beyond stored and shrunk, made with the reference libraries for
// tests and seeds: raw deflate (zlib), the archive's LZMA form (liblzma's LZMA1 behind the
// 4-byte header and 5 bytes of properties, with its end marker) and whole .xz streams.
#pragma once

#include <cstdint>
#include <string>

// Raw deflate data of `plain` (no zlib header or trailer), at zlib's level 9.
std::string Deflated(const std::string& plain);
// An LZMA member's data for `plain`, with a dictionary of `dictionary` bytes.
std::string LzmaData(const std::string& plain, std::uint32_t dictionary = 1 << 16);
// A whole .xz stream of `plain` (CRC-32 check, a dictionary of 64 KiB).
std::string XzData(const std::string& plain);
