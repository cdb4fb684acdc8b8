// The stub read once: the records' places found in the bytes read, and an installer written
// from those bytes even when the stub's file has changed since.
#include "pack/stubimage.h"

#include <gtest/gtest.h>

#include <string>

#include "pack/hostfile.h"
#include "pack/productfile.h"
#include "pack/setupfile.h"
#include "payload/productrecord.h"
#include "tests/support/hostfile.h"

namespace {

constexpr std::size_t CodeBefore = 700;   // program bytes before the PayloadOffset record
constexpr std::size_t CodeBetween = 300;  // program bytes between the two records
constexpr std::size_t CodeAfter = 123;    // program bytes after the product record's room

// A stub with both records, stamped with its own size, its room empty.
std::string StubBytes() {
    const std::size_t size =
        CodeBefore + 28 + CodeBetween + ProductRecordMarkerSize + ProductRecordRoom + CodeAfter;
    std::string value;
    for (int shift = 0; shift < 32; shift += 8) value += static_cast<char>(size >> shift);
    return std::string(CodeBefore, '\x90') + "TAVO-PAYLOAD-OFFSET-v1:" + std::string(1, '\0') +
           value + std::string(CodeBetween, '\xC3') +
           "TAVO-PRODUCT-RECORD-v1:" + std::string(1, '\0') + std::string(ProductRecordRoom, '\0') +
           std::string(CodeAfter, '\xCC');
}

}  // namespace

TEST(StubImage, TheRecordsArePlacedInTheBytesRead) {
    TempDir dir;
    const std::string stub = StubBytes();
    WriteHostFile(dir / "stub", stub);
    const StubImage image = ReadStubImage(dir / "stub", true);
    EXPECT_EQ(std::string(image.bytes.begin(), image.bytes.end()), stub);
    EXPECT_EQ(image.offsetRecordAt, CodeBefore);
    EXPECT_EQ(image.payloadOffset, stub.size());
    EXPECT_EQ(image.productMarkers, 1);
    EXPECT_EQ(image.productRoom.at, CodeBefore + 28 + CodeBetween + ProductRecordMarkerSize);
    EXPECT_EQ(image.productRoom.size, ProductRecordRoom);
}

TEST(StubImage, TheInstallerIsWrittenFromTheBytesReadNotTheFileAsItIsNow) {
    TempDir dir;
    const std::string stub = StubBytes();
    WriteHostFile(dir / "stub", stub);
    WriteHostFile(dir / "a.txt", "the member");
    const ProductData product = ParseProductFile("name = Acme\n", "acme.product");
    const StubImage image = ReadStubImage(dir / "stub", true);

    // The stub is relinked (other bytes, another size) before the installer is written.
    const struct {
        const char* name;
        std::string bytes;
    } changes[] = {
        {"same size", std::string(stub.size(), '\xEE')},
        {"shorter", stub.substr(0, 100)},
        {"longer", stub + "relinked"},
    };
    for (const auto& change : changes) {
        SCOPED_TRACE(change.name);
        WriteHostFile(dir / "stub", change.bytes);
        const std::string setup = dir / "setup";
        BuildInstaller(setup, image, {{dir / "a.txt", "A.TXT", {0x5821, 0}}}, PackMethod::Store,
                       &product);
        const std::string bytes = ReadHostFile(setup);
        ASSERT_GT(bytes.size(), stub.size());
        const std::size_t room = image.productRoom.at;
        EXPECT_EQ(bytes.substr(0, room), stub.substr(0, room));
        EXPECT_EQ(bytes.substr(room + ProductRecordRoom, stub.size() - room - ProductRecordRoom),
                  stub.substr(room + ProductRecordRoom));
        EXPECT_EQ(bytes.substr(stub.size(), 4), std::string("QV\x03\x04"))
            << "the archive starts at the PayloadOffset read";
        ProductData recorded{};
        EXPECT_EQ(ParseProductRecord(reinterpret_cast<const std::uint8_t*>(bytes.data() + room),
                                     ProductRecordRoom, recorded),
                  ProductRecordState::Sound);
        EXPECT_EQ(recorded.Name, "Acme");
    }
    EXPECT_EQ(std::string(image.bytes.begin(), image.bytes.end()), stub)
        << "the image read is not branded itself";
}
