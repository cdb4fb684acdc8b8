// A builder of archives in the installer's format for tests: local records (header, name, extra
// field, data), the central directory and the end record. Every header field can be given
// explicitly, so a test can damage any of them; fields left unset follow from the data.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The DOS stamp test members carry unless a test sets another: 2017-09-12 18:57:56.
constexpr std::uint16_t TestFileDate = 0x4B2C;
constexpr std::uint16_t TestFileTime = 0x973C;

struct TestMember {
    std::string name;                     // the name as stored
    std::string data;                     // the member data as it lies in the archive
    std::optional<std::string> expanded;  // what the data expands to; `data` when unset
    std::uint16_t method = 0;             // 0 stored, 1 shrunk, anything for damage
    std::string extra;                    // the extra field
    std::uint16_t versionNeeded = 10;
    std::uint16_t flags = 0;
    std::uint16_t fileTime = TestFileTime;
    std::uint16_t fileDate = TestFileDate;
    std::optional<std::uint32_t> crc;                      // default: CRC-32 of the expanded data
    std::optional<std::uint32_t> compressedSize;           // default: the size of `data`
    std::optional<std::uint32_t> uncompressedSize;         // default: the size of the expanded data
    std::optional<std::uint16_t> nameLength;               // default: the size of `name`
    std::optional<std::uint16_t> extraLength;              // default: the size of `extra`
    std::string signature = std::string("QV\x03\x04", 4);  // the local header's first 4 bytes
};

// A stored member of that name and data, every other field as its default.
TestMember StoredMember(const std::string& name, const std::string& data);
// A shrunk member of that name whose data `codes` expands to `expanded`.
TestMember ShrunkMember(const std::string& name, const std::string& codes,
                        const std::string& expanded);

// CRC-32 computed bit by bit, independently of the installer's table.
std::uint32_t ReferenceCrc32(const std::string& bytes);

// One member's local header, name, extra field and data.
std::string LocalRecord(const TestMember& member);
// One member's central directory header, for a local record at `localOffset`.
std::string CentralRecord(const TestMember& member, std::uint32_t localOffset);
// The end record for `count` members and a central directory of `size` bytes at `offset`.
std::string EndRecord(std::uint16_t count, std::uint32_t size, std::uint32_t offset);
// The local records of all members, then the central directory and the end record.
std::string BuildArchive(const std::vector<TestMember>& members);
// The local records alone, with no central directory behind them.
std::string LocalRecords(const std::vector<TestMember>& members);
