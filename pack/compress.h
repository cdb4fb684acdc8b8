// The packer's compressors beyond shrink, each over a file held whole: deflate (method 8) with
// libdeflate at its strongest level, and LZMA (method 14) with liblzma at preset 9, written as
// the archive's LZMA member (a 4-byte header, the 5 bytes of properties, the data with its end
// marker). Both are one call over the whole file, as the strongest settings want.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// libdeflate's strongest level.
constexpr int DeflateLevel = 12;
// The xz preset the LZMA members are packed with.
constexpr std::uint32_t LzmaPreset = 9;

// The deflate data of `size` bytes; false when it would not be smaller than them.
bool DeflateWhole(const std::uint8_t* bytes, std::size_t size, std::vector<std::uint8_t>& out);

// The LZMA member data of `size` bytes (header, properties, data); false when it would not be
// smaller than them. The dictionary is no larger than the file needs, so the installer's
// decoder allocates no more than that.
bool LzmaWhole(const std::uint8_t* bytes, std::size_t size, std::vector<std::uint8_t>& out);
