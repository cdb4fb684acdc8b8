// The CRC-32 of the archive format (reflected, polynomial EDB88320h), kept as the raw register:
// a member's register starts at FFFFFFFFh and is complemented at its end.
//
// CrcUpdate is the rule itself, one table lookup per byte, and the reference every faster way
// is tested against. CrcOverRun advances the register over a run of bytes at once: with
// libdeflate where the build found it (carry-less multiplication where the processor has it),
// else with CrcOverRunTables, sixteen bytes a step through tables derived from CrcTable.
#pragma once

#include <cstddef>
#include <cstdint>

extern const std::uint32_t CrcTable[256];

// The register after one more byte.
std::uint32_t CrcUpdate(std::uint8_t b, std::uint32_t crc);
// The register after a run of bytes, as CrcUpdate would give it byte by byte.
std::uint32_t CrcOverRun(std::uint32_t crc, const std::uint8_t* bytes, std::size_t count);
// CrcOverRun through the sixteen-byte table steps, whichever way CrcOverRun goes.
std::uint32_t CrcOverRunTables(std::uint32_t crc, const std::uint8_t* bytes, std::size_t count);
// Whether CrcOverRun goes through libdeflate.
bool CrcFromLibdeflate();
