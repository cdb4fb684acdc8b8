// The output sink and its CRC-32: the constant table, the register over runs of any length and
// alignment, the block writes at 16384 bytes, creating and emptying files, and Hex8.
#include "payload/output.h"

#include <sys/stat.h>

#include <string>

#include "installer/config.h"
#include "payload/archive.h"
#include "tests/support/archivebuild.h"
#include "tests/support/extractrun.h"
#include "tests/support/fresh.h"

namespace {

std::uint32_t BitwiseTableEntry(std::uint32_t n) {
    for (int bit = 0; bit < 8; ++bit) n = (n & 1u) ? (n >> 1) ^ 0xEDB88320u : n >> 1;
    return n;
}

long HostSize(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

// Opens OUT.BIN on drive C: as member extraction does before the first byte.
void StartOutput(const std::string& name = "OUT.BIN") {
    MemberName = name;
    ASSERT_TRUE(CreateOutput());
    Sink.RunningCrc = 0xFFFFFFFF;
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
        std::uint32_t crc = 0xFFFFFFFFu;
        for (unsigned char b : c.text) crc = CrcUpdate(b, crc);
        EXPECT_EQ(~crc, c.crc) << c.text;
    }
}

TEST(Crc32, ARunGivesTheRegisterOfItsBytesOneByOne) {
    // Every length up to a few multi-byte steps, from every alignment of the first byte, and
    // from registers other than the start value, so each slice meets bytes of its own.
    std::uint8_t bytes[96 + 16];
    for (std::size_t i = 0; i < sizeof bytes; ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 197 + 11);
    for (std::uint32_t start : {0xFFFFFFFFu, 0u, 0x12345678u}) {
        for (std::size_t offset = 0; offset < 16; ++offset) {
            for (std::size_t length = 0; length <= 96; ++length) {
                std::uint32_t expected = start;
                for (std::size_t i = 0; i < length; ++i)
                    expected = CrcUpdate(bytes[offset + i], expected);
                ASSERT_EQ(CrcOverRun(start, bytes + offset, length), expected)
                    << "start " << start << " offset " << offset << " length " << length;
            }
        }
    }
}

TEST(Hex8, EightDigitsAndTheLetterH) {
    EXPECT_EQ(Hex8(0), "00000000h");
    EXPECT_EQ(Hex8(255), "000000FFh");
    EXPECT_EQ(Hex8(0x840FF735u), "840FF735h");
    EXPECT_EQ(Hex8(0xFFFFFFFFu), "FFFFFFFFh");
    EXPECT_EQ(Hex8(0x0ABCDEF1u), "0ABCDEF1h");
}

FRESH_TEST(OutputSink, TheRegisterIsExactAfterAnyRunOfBytes) {
    PrepareExtraction();
    // Runs of lengths around the multi-byte step, and across the block boundary.
    const std::size_t lengths[] = {0,  1,  2,    7,     8,     9,     15,   16,
                                   17, 63, 1000, 16383, 16384, 16385, 40000};
    for (std::size_t length : lengths) {
        StartOutput();
        std::string bytes;
        std::uint32_t expected = 0xFFFFFFFFu;
        for (std::size_t i = 0; i < length; ++i) {
            auto b = static_cast<std::uint8_t>((i * 131 + length) >> 3);
            bytes += static_cast<char>(b);
            expected = CrcUpdate(b, expected);
            WriteOutputByte(b);
            // Look at the register now and then in the middle of the buffer as well.
            if (i % 1001 == 500) {
                UpdateRunningCrc();
                ASSERT_EQ(Sink.RunningCrc, expected) << length << " at " << i;
            }
        }
        FinishOutput();
        EXPECT_EQ(Sink.RunningCrc, expected) << length;
        EXPECT_EQ(~Sink.RunningCrc, ReferenceCrc32(bytes)) << length;
        EXPECT_TRUE(ReadHostFile(OnDriveC("OUT.BIN")) == bytes) << length;
    }
}

FRESH_TEST(OutputSink, TheBufferGoesOutTheMomentItHolds16384Bytes) {
    PrepareExtraction();
    StartOutput();
    for (int i = 0; i < 16383; ++i) WriteOutputByte('a');
    EXPECT_EQ(HostSize(OnDriveC("OUT.BIN")), 0);
    WriteOutputByte('b');
    EXPECT_EQ(HostSize(OnDriveC("OUT.BIN")), 16384);
    WriteOutputByte('c');
    EXPECT_EQ(HostSize(OnDriveC("OUT.BIN")), 16384);
    FinishOutput();
    EXPECT_EQ(HostSize(OnDriveC("OUT.BIN")), 16385);
}

FRESH_TEST(OutputSink, CreatesMissingDirectoriesEmptiesOldFilesAndStampsEmptyOnes) {
    PrepareExtraction();
    WriteHostFile(OnDriveC("OLD.TXT"), "old contents that must go");
    Header.FileDate = 0x4B2C;
    Header.FileTime = 0x973C;
    StartOutput("OLD.TXT");
    WriteOutputByte('n');
    FinishOutput();
    EXPECT_EQ(ReadHostFile(OnDriveC("OLD.TXT")), "n");

    StartOutput("SUB\\DEEPER\\EMPTY.TXT");
    FinishOutput();
    EXPECT_TRUE(HostIsDir(OnDriveC("SUB/DEEPER")));
    EXPECT_EQ(HostSize(OnDriveC("SUB/DEEPER/EMPTY.TXT")), 0);
    EXPECT_EQ(ModTime(OnDriveC("SUB/DEEPER/EMPTY.TXT")), StampTime(0x4B2C, 0x973C));

    // A directory of the member's name cannot be created as a file.
    MemberName = "SUB";
    EXPECT_FALSE(CreateOutput());
}
