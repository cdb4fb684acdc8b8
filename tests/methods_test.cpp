// The deflate, LZMA and xz decoders through the installer's own extraction: members made here
// with zlib and liblzma come out exactly (held whole and streamed, across many output blocks);
// damaged, truncated and oversized streams and dictionaries too large stop the member with the
// damaged-data box and leave nothing but its file; and a method is decoded only where the
// installer declares it.
#include "decode/methods.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "decode/inflate.h"
#include "decode/outputbytes.h"
#include "installer/exithandler.h"
#include "payload/pass.h"
#include "platform/headless.h"
#include "tests/support/archivebuild.h"
#include "tests/support/extractrun.h"
#include "tests/support/fresh.h"
#include "tests/support/hostfile.h"
#include "tests/support/methodbuild.h"

namespace {

// Text with long and short repeats, and a stretch of noise, `size` bytes.
std::string SampleData(std::size_t size) {
    std::string data;
    std::uint32_t seed = 12345;
    while (data.size() < size) {
        seed = seed * 1103515245u + 12345u;
        if (seed % 7 == 0) {
            for (int i = 0; i < 40; ++i) data += static_cast<char>((seed >> (i % 24)) & 0xFF);
        } else {
            data += "member " + std::to_string(seed % 1000) + " of the archive, line\r\n";
        }
    }
    data.resize(size);
    return data;
}

// The xz stream with its one block's dictionary set to `code` (LZMA2's one-byte form: 28 is
// 64 MiB, 29 is 96 MiB), its block header's CRC-32 made right again.
std::string XzWithDictionary(std::string xz, std::uint8_t code) {
    // Stream header (12 bytes), then the block header: its size in 4-byte units less one, its
    // flags (with both sizes present), the two sizes (variable-length), filter 21h, 1 byte of
    // properties, padding, CRC-32 over everything before it.
    const std::size_t length = (static_cast<std::uint8_t>(xz[12]) + 1u) * 4;
    EXPECT_EQ(static_cast<std::uint8_t>(xz[13]), 0xC0);
    std::size_t at = 14;
    for (int size = 0; size < 2; ++size) {
        while (static_cast<std::uint8_t>(xz[at]) & 0x80) ++at;
        ++at;
    }
    EXPECT_EQ(xz.substr(at, 2), std::string("\x21\x01", 2));
    xz[at + 2] = static_cast<char>(code);
    std::uint32_t crc = ReferenceCrc32(xz.substr(12, length - 4));
    for (std::size_t i = 0; i < 4; ++i) xz[12 + length - 4 + i] = static_cast<char>(crc >> 8 * i);
    return xz;
}

// The LZMA member data with its dictionary size set to `bytes`.
std::string LzmaWithDictionary(std::string data, std::uint32_t bytes) {
    for (int i = 0; i < 4; ++i) data[5 + i] = static_cast<char>(bytes >> 8 * i);
    return data;
}

// A member of `method` whose data `packed` decodes to `plain`.
TestMember PackedMember(const std::string& name, std::uint16_t method, const std::string& packed,
                        const std::string& plain) {
    TestMember m = StoredMember(name, packed);
    m.method = method;
    m.expanded = plain;
    if (method == MethodLzma) m.flags = LzmaEndMarkerFlag;
    return m;
}

// The files below drive C:, by their paths relative to it.
std::vector<std::string> FilesOnDriveC() {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(DriveC())) {
        if (entry.is_regular_file()) {
            files.push_back(std::filesystem::relative(entry.path(), DriveC()).string());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

struct RoundCase {
    const char* what;
    std::uint16_t method;
    std::string packed;
    bool whole;  // deflate: held whole (else streamed through zlib)
};

}  // namespace

FRESH_TEST(Methods, EveryDecoderGivesTheMembersBytesHeldWholeAndStreamed) {
    PrepareExtraction();
    Request.DeclaredMethods = DecodedMethods();
    const std::string plain = SampleData(300'000);  // many output blocks
    const std::string small = "A";
    const RoundCase cases[] = {
        {"deflate held whole", MethodDeflated, Deflated(plain), true},
        {"deflate streamed", MethodDeflated, Deflated(plain), false},
        {"LZMA", MethodLzma, LzmaData(plain), true},
        {"xz", MethodXz, XzData(plain), true},
    };
    for (const RoundCase& c : cases) {
        SCOPED_TRACE(c.what);
        SetWholeInflateOff(!c.whole);
        // An empty member and a one-byte one around the large one.
        TestMember empty = PackedMember("EMPTY.DAT", c.method,
                                        c.method == MethodDeflated ? Deflated("")
                                        : c.method == MethodLzma   ? LzmaData("")
                                                                   : XzData(""),
                                        "");
        TestMember one = PackedMember("ONE.DAT", c.method,
                                      c.method == MethodDeflated ? Deflated(small)
                                      : c.method == MethodLzma   ? LzmaData(small)
                                                                 : XzData(small),
                                      small);
        UseArchive(BuildArchive({empty, PackedMember("BIG.DAT", c.method, c.packed, plain), one}));
        ExtractionOutcome outcome = RunExtraction();
        EXPECT_TRUE(outcome.returned);
        EXPECT_EQ(HeadlessScreensAtKeys().size(), 0u) << "no box, no CRC warning";
        EXPECT_TRUE(ReadHostFile(OnDriveC("BIG.DAT")) == plain);
        EXPECT_EQ(ReadHostFile(OnDriveC("ONE.DAT")), small);
        EXPECT_EQ(ReadHostFile(OnDriveC("EMPTY.DAT")), "");
        EXPECT_EQ(ModTime(OnDriveC("BIG.DAT")), StampTime(TestFileDate, TestFileTime));
    }
    SetWholeInflateOff(false);
}

namespace {

struct DamagedCase {
    const char* what;
    TestMember member;
    bool streamed = false;  // deflate through zlib rather than held whole
};

// `m` with its header's decoded size one byte short of what its data gives.
TestMember OneByteShort(TestMember m) {
    m.uncompressedSize = static_cast<std::uint32_t>(m.expanded->size() - 1);
    return m;
}

// `m` with its data cut to its first half.
TestMember CutInHalf(TestMember m) {
    m.data.resize(m.data.size() / 2);
    return m;
}

// `m` with `data` in place of its data.
TestMember WithData(TestMember m, std::string data) {
    m.data = std::move(data);
    return m;
}

// `m` with the byte at `at` of its data changed to `value`.
TestMember WithByte(TestMember m, std::size_t at, char value) {
    m.data[at] = value;
    return m;
}

}  // namespace

FRESH_TEST(Methods, DamagedStreamsStopWithTheDamagedDataBoxAndNoOtherFile) {
    PrepareExtraction();
    Request.DeclaredMethods = DecodedMethods();
    const std::string plain = SampleData(100'000);
    const TestMember deflated = PackedMember("OUT.BIN", MethodDeflated, Deflated(plain), plain);
    const TestMember lzma = PackedMember("OUT.BIN", MethodLzma, LzmaData(plain), plain);
    const TestMember xz = PackedMember("OUT.BIN", MethodXz, XzData(plain), plain);
    const std::string xzSmall = XzData("AB");
    const DamagedCase cases[] = {
        // Block type 3 does not exist.
        {"deflate: a reserved block type", WithByte(deflated, 0, '\xFF')},
        {"deflate streamed: a reserved block type", WithByte(deflated, 0, '\xFF'), true},
        {"deflate: cut in half", CutInHalf(deflated)},
        {"deflate streamed: cut in half", CutInHalf(deflated), true},
        {"deflate: more bytes than the header says", OneByteShort(deflated)},
        {"deflate streamed: more bytes than the header says", OneByteShort(deflated), true},
        {"LZMA: cut in half", CutInHalf(lzma)},
        {"LZMA: more bytes than the header says", OneByteShort(lzma)},
        {"LZMA: properties of 6 bytes", WithByte(lzma, 2, 6)},
        {"LZMA: lc, lp and pb out of range", WithByte(lzma, 4, '\xE1')},
        {"LZMA: a dictionary of 96 MiB", WithData(lzma, LzmaWithDictionary(lzma.data, 96u << 20))},
        {"LZMA: no properties at all", PackedMember("OUT.BIN", MethodLzma, "\x05\x04\x05", "")},
        {"xz: cut in half", CutInHalf(xz)},
        {"xz: more bytes than the header says", OneByteShort(xz)},
        {"xz: not an xz stream", PackedMember("OUT.BIN", MethodXz, plain.substr(0, 500), plain)},
        {"xz: a flipped byte in the data", WithByte(xz, xz.data.size() / 2, 'x')},
        {"xz: a dictionary of 96 MiB",
         PackedMember("OUT.BIN", MethodXz, XzWithDictionary(xzSmall, 29), "AB")},
    };
    for (const DamagedCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(DriveC());
        std::filesystem::create_directory(DriveC());
        SetWholeInflateOff(c.streamed);
        UseArchive(BuildArchive({c.member, StoredMember("AFTER.TXT", "never reached")}));
        HeadlessPushKey(13);
        const std::size_t keysBefore = HeadlessScreensAtKeys().size();
        ExtractionOutcome outcome = RunExtraction(true);
        ReleaseMethodDecoders();  // the stop ends the program before they are given back
        ExpectStoppedWithBox(
            outcome, keysBefore,
            BoxLines("", DamagedDataMessage, "", "", "...Press Any Key to Exit..."), c.what);
        EXPECT_EQ(FilesOnDriveC(), std::vector<std::string>{"OUT.BIN"});
        // What the stop keeps is the member's full blocks, as written when each was full: the
        // part of a block being filled is given up, and nothing gathered is lost.
        const std::string kept = ReadHostFile(OnDriveC("OUT.BIN"));
        EXPECT_EQ(kept.size() % IoBufferSize, 0u) << kept.size();
        EXPECT_TRUE(c.member.expanded->compare(0, kept.size(), kept) == 0);
        // Half of a stream decoded as it comes fills blocks (deflate held whole decodes none).
        const bool heldWhole = c.member.method == MethodDeflated && !c.streamed;
        if (std::string_view(c.what).find("cut in half") != std::string_view::npos && !heldWhole) {
            EXPECT_GE(kept.size(), IoBufferSize) << "half the data fills blocks";
        }
        InstallAborted = false;
    }
    SetWholeInflateOff(false);
}

FRESH_TEST(Methods, TheLargestDictionaryIsTaken) {
    PrepareExtraction();
    Request.DeclaredMethods = DecodedMethods();
    const std::string plain = SampleData(5'000);
    UseArchive(BuildArchive(
        {PackedMember("LZMA.BIN", MethodLzma, LzmaWithDictionary(LzmaData(plain), 64u << 20),
                      plain),
         PackedMember("XZ.BIN", MethodXz, XzWithDictionary(XzData(plain), 28), plain)}));
    ExtractionOutcome outcome = RunExtraction();
    EXPECT_TRUE(outcome.returned);
    EXPECT_EQ(HeadlessScreensAtKeys().size(), 0u);
    EXPECT_TRUE(ReadHostFile(OnDriveC("LZMA.BIN")) == plain);
    EXPECT_TRUE(ReadHostFile(OnDriveC("XZ.BIN")) == plain);
}

FRESH_TEST(Methods, OnlyADeclaredMethodIsDecoded) {
    PrepareExtraction();
    const std::string plain = SampleData(2'000);
    // Declared: deflate alone. The LZMA member is of an unknown method, as in any installer
    // that declares none; so would the deflate member be without the declaration.
    Request.DeclaredMethods = {MethodDeflated};
    UseArchive(BuildArchive({PackedMember("A.TXT", MethodDeflated, Deflated(plain), plain),
                             PackedMember("B.TXT", MethodLzma, LzmaData(plain), plain)}));
    HeadlessPushKey(13);
    ExtractionOutcome outcome = RunExtraction();
    EXPECT_TRUE(outcome.returned);
    ASSERT_EQ(HeadlessScreensAtKeys().size(), 1u);
    EXPECT_EQ(BoxLinesAtKey(0), BoxLines("Unknown compression method used on: ", "", "B.TXT", "",
                                         "Skipping file... Press Any Key to Continue.."));
    EXPECT_TRUE(ReadHostFile(OnDriveC("A.TXT")) == plain);
    EXPECT_EQ(ReadHostFile(OnDriveC("B.TXT")), "");
    EXPECT_FALSE(InstallAborted);
}
