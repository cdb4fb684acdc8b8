// The CRC-32: the constant table, the byte rule on known texts, and both ways over runs (the
// one the build uses, libdeflate's or the tables, and the tables themselves) against the byte
// rule, for every short length and alignment and for long runs.
#include "decode/crc32.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::uint32_t BitwiseTableEntry(std::uint32_t n) {
    for (int bit = 0; bit < 8; ++bit) n = (n & 1u) ? (n >> 1) ^ 0xEDB88320u : n >> 1;
    return n;
}

// The register after `count` bytes, byte by byte.
std::uint32_t ByteByByte(std::uint32_t crc, const std::uint8_t* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) crc = CrcUpdate(bytes[i], crc);
    return crc;
}

}  // namespace

TEST(Crc32, TableIsTheReflectedPolynomialTable) {
    EXPECT_EQ(CrcTable[0], 0u);
    EXPECT_EQ(CrcTable[1], 0x77073096u);
    EXPECT_EQ(CrcTable[255], 0x2D02EF8Du);
    for (std::uint32_t n = 0; n < 256; ++n) EXPECT_EQ(CrcTable[n], BitwiseTableEntry(n)) << n;
}

TEST(Crc32, CrcUpdateGivesTheZipCrcOfKnownTexts) {
    struct Case {
        std::string text;
        std::uint32_t crc;
    };
    const Case cases[] = {{"", 0x00000000u},
                          {"a", 0xE8B7BE43u},
                          {"123456789", 0xCBF43926u},
                          {"The quick brown fox jumps over the lazy dog", 0x414FA339u}};
    for (const Case& c : cases) {
        auto* bytes = reinterpret_cast<const std::uint8_t*>(c.text.data());
        EXPECT_EQ(~ByteByByte(0xFFFFFFFFu, bytes, c.text.size()), c.crc) << c.text;
        EXPECT_EQ(~CrcOverRun(0xFFFFFFFFu, bytes, c.text.size()), c.crc) << c.text;
    }
}

TEST(Crc32, ARunGivesTheRegisterOfItsBytesOneByOne) {
    // Every length up to a few multi-byte steps, from every alignment of the first byte, and
    // from registers other than the start value, so each slice meets bytes of its own; then
    // long runs, where a carry-less multiplication folds many blocks at once.
    std::vector<std::uint8_t> bytes(3 * 65536 + 64);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>((i * 197 + 11) ^ (i >> 9));
    struct Way {
        const char* name;
        std::uint32_t (*run)(std::uint32_t, const std::uint8_t*, std::size_t);
    };
    const Way ways[] = {{"CrcOverRun", CrcOverRun}, {"CrcOverRunTables", CrcOverRunTables}};
    std::vector<std::size_t> lengths;
    for (std::size_t length = 0; length <= 300; ++length) lengths.push_back(length);
    for (std::size_t length : {1000u, 4095u, 16384u, 65537u, 3u * 65536u})
        lengths.push_back(length);
    for (const Way& way : ways) {
        for (std::uint32_t start : {0xFFFFFFFFu, 0u, 0x12345678u}) {
            for (std::size_t offset = 0; offset < 16; ++offset) {
                for (std::size_t length : lengths) {
                    const std::uint8_t* from = bytes.data() + offset;
                    ASSERT_EQ(way.run(start, from, length), ByteByByte(start, from, length))
                        << way.name << ": start " << start << " offset " << offset << " length "
                        << length;
                }
            }
        }
    }
}
