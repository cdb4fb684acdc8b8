// Test inputs for the packer: made-up text and binary data of chosen sizes, reproducible from
// a seed, and the historic text of the checked-in fixture archive.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

// Words from a vocabulary of `vocabulary` made-up words, in lines, `size` bytes long.
Bytes WordText(std::size_t size, unsigned vocabulary, std::uint32_t seed);
// Bytes of no pattern at all.
Bytes NoiseBytes(std::size_t size, std::uint32_t seed);
// Machine-code-like data: short repeated records with varying fields.
Bytes RecordBytes(std::size_t size, std::uint32_t seed);
// The 81,682-byte text the historic archive holds stored, and the size it shrank it to.
Bytes HistoricText();
std::uint32_t HistoricShrunkSize();
// The directory of the packer's test data.
std::string PackDataDir();
// Bytes of a string and back.
Bytes ToBytes(const std::string& text);
std::string ToString(const Bytes& bytes);
