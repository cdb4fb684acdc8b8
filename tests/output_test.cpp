// The output sink: the running CRC-32 over runs of any length and alignment, the block writes at
// 16384 bytes, creating and emptying files, and Hex8.
#include "payload/output.h"

#include <sys/stat.h>

#include <string>

#include "installer/config.h"
#include "payload/archive.h"
#include "tests/support/archivebuild.h"
#include "tests/support/extractrun.h"
#include "tests/support/fresh.h"

namespace {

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
        FinishOutput(true);
        EXPECT_EQ(Sink.RunningCrc, expected) << length;
        EXPECT_EQ(~Sink.RunningCrc, ReferenceCrc32(bytes)) << length;
        EXPECT_TRUE(ReadHostFile(OnDriveC("OUT.BIN")) == bytes) << length;
    }
}

// The file's size as the sink's descriptor sees it: the member's file has no name until its
// end.
long OpenSize() {
    struct stat st {};
    return fstat(Sink.OutFile.fd, &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

// Full blocks are gathered and go out together once GatherBlocks of them are full; a write of
// what is gathered (before a box) takes the full blocks and leaves the block being filled; the
// member's end takes everything. The bytes arrive in order whatever the moments.
FRESH_TEST(OutputSink, FullBlocksGoOutInWritesOfUpToGatherBytes) {
    PrepareExtraction();
    StartOutput();
    std::string bytes;
    auto append = [&](std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            auto b = static_cast<std::uint8_t>((bytes.size() * 7 + 3) >> 2);
            bytes += static_cast<char>(b);
            WriteOutputByte(b);
        }
    };
    append(IoBufferSize);
    EXPECT_EQ(OpenSize(), 0) << "one full block is gathered, not written";
    append(GatherBytes - IoBufferSize - 1);
    EXPECT_EQ(OpenSize(), 0) << "the last block of the area is not full yet";
    append(1);
    EXPECT_EQ(OpenSize(), static_cast<long>(GatherBytes)) << "the full area goes in one write";
    append(2 * IoBufferSize + 100);
    EXPECT_EQ(OpenSize(), static_cast<long>(GatherBytes));
    WriteGatheredOutput();
    EXPECT_EQ(OpenSize(), static_cast<long>(GatherBytes + 2 * IoBufferSize))
        << "the full blocks, not the 100 bytes of the block being filled";
    WriteGatheredOutput();
    EXPECT_EQ(OpenSize(), static_cast<long>(GatherBytes + 2 * IoBufferSize)) << "nothing twice";
    // The area fills on from the block the write left, and goes out when its last block is full.
    append(GatherBytes - 3 * IoBufferSize - 100);
    EXPECT_EQ(OpenSize(), static_cast<long>(GatherBytes + 2 * IoBufferSize));
    append(IoBufferSize);
    EXPECT_EQ(OpenSize(), static_cast<long>(2 * GatherBytes));
    append(5);
    FinishOutput(true);
    EXPECT_TRUE(ReadHostFile(OnDriveC("OUT.BIN")) == bytes);
    // A member of exactly one area: all of it gathered, written at its end.
    StartOutput("TWO.BIN");
    bytes.clear();
    append(GatherBytes - 1);
    EXPECT_EQ(OpenSize(), 0);
    FinishOutput(true);
    EXPECT_TRUE(ReadHostFile(OnDriveC("TWO.BIN")) == bytes);
}

// Without a gather area (a sink set up by hand, as the decoders' tests do) each block goes out
// the moment it holds IoBufferSize bytes.
FRESH_TEST(OutputSink, WithoutAGatherAreaEachBlockGoesOutWhenFull) {
    PrepareExtraction();
    StopGathering();
    StartOutput();
    for (int i = 0; i < 16383; ++i) WriteOutputByte('a');
    EXPECT_EQ(OpenSize(), 0);
    WriteOutputByte('b');
    EXPECT_EQ(OpenSize(), 16384);
    WriteOutputByte('c');
    EXPECT_EQ(OpenSize(), 16384);
    FinishOutput(true);
    EXPECT_EQ(HostSize(OnDriveC("OUT.BIN")), 16385);
}

FRESH_TEST(OutputSink, CreatesMissingDirectoriesEmptiesOldFilesAndStampsEmptyOnes) {
    PrepareExtraction();
    WriteHostFile(OnDriveC("OLD.TXT"), "old contents that must go");
    Header.FileDate = 0x4B2C;
    Header.FileTime = 0x973C;
    StartOutput("OLD.TXT");
    WriteOutputByte('n');
    FinishOutput(true);
    EXPECT_EQ(ReadHostFile(OnDriveC("OLD.TXT")), "n");

    StartOutput("SUB\\DEEPER\\EMPTY.TXT");
    FinishOutput(true);
    EXPECT_TRUE(HostIsDir(OnDriveC("SUB/DEEPER")));
    EXPECT_EQ(HostSize(OnDriveC("SUB/DEEPER/EMPTY.TXT")), 0);
    EXPECT_EQ(ModTime(OnDriveC("SUB/DEEPER/EMPTY.TXT")), StampTime(0x4B2C, 0x973C));

    // A directory of the member's name cannot be created as a file.
    MemberName = "SUB";
    EXPECT_FALSE(CreateOutput());
}
