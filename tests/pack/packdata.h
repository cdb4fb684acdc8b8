// Test inputs for the packer: made-up text and binary data of chosen sizes, reproducible from
// a seed, and the historic text of the checked-in fixture archive.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/hostfile.h"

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
// Bytes of a string and back.
Bytes ToBytes(const std::string& text);
std::string ToString(const Bytes& bytes);

// A member's local header as read back from an archive.
struct ReadBackMember {
    std::uint16_t versionNeeded;
    std::uint16_t flags;
    std::uint16_t method;
    std::uint16_t time;
    std::uint16_t date;
    std::uint32_t crc;
    std::uint32_t packedSize;
    std::uint32_t size;
    std::string name;
    std::string extra;     // its extra field
    std::size_t headerAt;  // offset of its local header in the archive
    std::size_t dataAt;    // offset of its data in the archive
};
// Walks the local headers of an archive (either signature) up to the central directory.
std::vector<ReadBackMember> ReadLocalHeaders(const std::string& archive);
