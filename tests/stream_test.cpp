// The payload stream over an installer file of known bytes: block reads, the end, and the skip
// that passes over bytes inside the buffer or by repositioning the file, always landing on the
// byte that reading one by one would have reached.
#include "payload/stream.h"

#include <string>

#include "installer/config.h"
#include "installer/exithandler.h"
#include "payload/pass.h"
#include "platform/headless.h"
#include "tests/support/extractrun.h"
#include "tests/support/fresh.h"

namespace {

constexpr std::size_t Start = 500;  // where the stream starts in the file
constexpr std::size_t PayloadSize = 3 * 16384 + 100;

// The byte at position `i` of the payload.
int PayloadByte(std::size_t i) {
    return static_cast<int>((i * 7 + i / 256 + 3) & 0xFF);
}

std::string PayloadBytes() {
    std::string bytes;
    for (std::size_t i = 0; i < PayloadSize; ++i) bytes += static_cast<char>(PayloadByte(i));
    return bytes;
}

// The byte expected at a payload position, -1 past the end.
int Expected(std::size_t i) {
    return i < PayloadSize ? PayloadByte(i) : -1;
}

}  // namespace

FRESH_TEST(PayloadStream, SkipsLandWhereReadingByteByByteWould) {
    PrepareExtraction();
    UseArchive(PayloadBytes(), Start);
    struct Case {
        const char* what;
        std::size_t readFirst;
        std::int32_t skip;
    };
    const Case cases[] = {
        {"nothing at the start", 0, 0},
        {"inside the buffer", 10, 100},
        {"ending on the buffer's last byte", 10, 16373},
        {"using up exactly the rest of the buffer", 10, 16374},
        {"nothing with the buffer used up", 16384, 0},
        {"right after a block's last byte", 16384, 5},
        {"across two blocks", 100, 40000},
        {"beyond the end of the file", 100, 1000000},
        {"the largest count", 100, 0x7FFFFFFF},
    };
    for (const Case& c : cases) {
        OpenPayload();
        for (std::size_t i = 0; i < c.readFirst; ++i) {
            ASSERT_EQ(ReadPayloadByte(), Expected(i)) << c.what;
        }
        SkipPayload(c.skip);
        std::size_t next = c.readFirst + static_cast<std::size_t>(c.skip);
        EXPECT_EQ(Stream.AtEnd, next >= PayloadSize) << c.what;
        for (std::size_t i = next; i < next + 20000; i += 997) {
            // Read on for a while to see that the stream stays in step.
            EXPECT_EQ(ReadPayloadByte(), Expected(i)) << c.what << " at " << i;
            for (std::size_t k = 1; k < 997; ++k) ReadPayloadByte();
        }
        ClosePayload();
    }
}

FRESH_TEST(PayloadStream, OpensAtTheStartAndKeepsGivingMinusOneAfterTheEnd) {
    PrepareExtraction();
    UseArchive(PayloadBytes(), Start);
    OpenPayload();
    EXPECT_EQ(Stream.OverallSize, static_cast<std::int32_t>(PayloadSize));
    EXPECT_EQ(Stream.OverallRead, 0);
    EXPECT_FALSE(Stream.AtEnd);
    for (std::size_t i = 0; i < PayloadSize; ++i) ASSERT_EQ(ReadPayloadByte(), PayloadByte(i)) << i;
    EXPECT_FALSE(Stream.AtEnd) << "the end shows only when a read finds nothing";
    for (int i = 0; i < 3; ++i) EXPECT_EQ(ReadPayloadByte(), -1);
    EXPECT_TRUE(Stream.AtEnd);
    ClosePayload();

    // Bytes taken over the end arrive as FFh.
    OpenPayload();
    SkipPayload(static_cast<std::int32_t>(PayloadSize - 2));
    std::uint8_t tail[5] = {};
    ReadPayloadBytes(tail, 5);
    EXPECT_EQ(tail[0], PayloadByte(PayloadSize - 2));
    EXPECT_EQ(tail[1], PayloadByte(PayloadSize - 1));
    EXPECT_EQ(tail[2], 0xFF);
    EXPECT_EQ(tail[4], 0xFF);
    ClosePayload();
}

FRESH_TEST(PayloadStream, ALongPathIsOpenedWhole) {
    PrepareExtraction();
    // Two files: one under a long path, one under that path's first 79 characters. The long
    // one must be read.
    std::string directory = ArchiveFile().substr(0, ArchiveFile().rfind('/') + 1);
    ASSERT_LT(directory.size(), 70u);
    std::string cut = directory + std::string(79 - directory.size(), 'x');
    std::string whole = cut + std::string(30, 'y');
    WriteHostFile(cut, "wrong file");
    WriteHostFile(whole, "right file");
    Request.ArchivePath = whole;
    Request.ArchiveOffset = 0;
    OpenPayload();
    EXPECT_EQ(ReadPayloadByte(), 'r');
    ClosePayload();
}

FRESH_TEST(PayloadStream, AFileThatCannotBeOpenedStopsTheInstallation) {
    PrepareExtraction();
    Request.ArchivePath = ArchiveFile() + ".missing";
    HeadlessPushKey(13);
    ExtractionOutcome outcome = RunExtraction(true);
    ExpectStoppedWithBox(outcome, 0,
                         BoxLines("Unable to open:", "", Request.ArchivePath, "",
                                  "Aborting installation process... Press ANY Key"));
}
