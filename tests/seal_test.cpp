// The payload's seal: its field data byte by byte, the digest against a known value and fed in
// blocks of every size, each verdict of the check, and the record states that hold no seal.
#include "payload/seal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

namespace {

// A source over `bytes` that gives at most `step` bytes a call.
SealSource SourceOver(const std::string& bytes, std::size_t step = SealBlockSize) {
    auto at = std::make_shared<std::size_t>(0);
    return [&bytes, step, at](std::uint8_t* into, std::size_t count) {
        std::size_t n = std::min({count, step, bytes.size() - *at});
        std::copy_n(bytes.data() + *at, n, into);
        *at += n;
        return n;
    };
}

std::string Bytes(std::size_t size) {
    std::string bytes(size, '\0');
    std::uint32_t x = 12345;
    for (char& c : bytes) {
        x = x * 1103515245 + 12345;
        c = static_cast<char>(x >> 24);
    }
    return bytes;
}

TEST(PayloadSeal, FieldDataIsTheLengthThenTheDigest) {
    PayloadSeal seal;
    seal.Length = 0x0102030405060708ull;
    for (std::size_t i = 0; i < SealDigestSize; ++i)
        seal.Digest[i] = static_cast<std::uint8_t>(0xA0 + i);
    const std::vector<std::uint8_t> data = EncodeSeal(seal);
    ASSERT_EQ(data.size(), 24u);
    EXPECT_EQ(std::vector<std::uint8_t>(data.begin(), data.begin() + 8),
              (std::vector<std::uint8_t>{8, 7, 6, 5, 4, 3, 2, 1}));
    EXPECT_EQ(data[8], 0xA0);
    EXPECT_EQ(data[23], 0xAF);
    PayloadSeal back;
    ASSERT_TRUE(ParseSeal(data.data(), data.size(), back));
    EXPECT_EQ(back.Length, seal.Length);
    EXPECT_EQ(back.Digest, seal.Digest);
    // Any other size is no seal.
    EXPECT_FALSE(ParseSeal(data.data(), data.size() - 1, back));
    std::vector<std::uint8_t> longer = data;
    longer.push_back(0);
    EXPECT_FALSE(ParseSeal(longer.data(), longer.size(), back));
    EXPECT_FALSE(ParseSeal(nullptr, 0, back));
}

// The digest of nothing is XXH3-128's published value for empty input (seed 0), high half
// first: the field holds the library's canonical form.
TEST(PayloadSeal, TheDigestIsXxh3Of128BitsInCanonicalOrder) {
    const std::string empty;
    const PayloadSeal seal = SealOf(SourceOver(empty));
    EXPECT_EQ(seal.Length, 0u);
    const std::array<std::uint8_t, 16> expected = {0x99, 0xAA, 0x06, 0xD3, 0x01, 0x47, 0x98, 0xD8,
                                                   0x60, 0x01, 0xC3, 0x24, 0x46, 0x8D, 0x49, 0x7F};
    EXPECT_EQ(seal.Digest, expected);
}

// However the source cuts its bytes, the seal is the same; the limit stops the reading.
TEST(PayloadSeal, TheSameSealFedInAnyStepsAndCutAtTheLimit) {
    const std::string bytes = Bytes(3 * SealBlockSize + 17);
    const PayloadSeal whole = SealOf(SourceOver(bytes));
    EXPECT_EQ(whole.Length, bytes.size());
    for (std::size_t step : {1u, 7u, 16384u, 65535u, 65537u}) {
        SCOPED_TRACE(step);
        const PayloadSeal stepped = SealOf(SourceOver(bytes, step));
        EXPECT_EQ(stepped.Length, whole.Length);
        EXPECT_EQ(stepped.Digest, whole.Digest);
    }
    const std::string head = bytes.substr(0, 1000);
    const PayloadSeal cut = SealOf(SourceOver(bytes), 1000);
    EXPECT_EQ(cut.Length, 1000u);
    EXPECT_EQ(cut.Digest, SealOf(SourceOver(head)).Digest);
    EXPECT_NE(cut.Digest, whole.Digest);
}

TEST(PayloadSeal, EachVerdictOfTheCheck) {
    const std::string bytes = Bytes(100'000);
    const PayloadSeal seal = SealOf(SourceOver(bytes));
    std::string flipped = bytes;
    flipped[54'321] ^= 0x01;
    const std::string shorter = bytes.substr(0, bytes.size() - 1);
    struct Case {
        const char* what;
        const std::string* read;  // the bytes the source gives
        std::uint64_t size;       // the archive's size as the file says
        SealVerdict verdict;
    };
    const Case cases[] = {
        {"the bytes sealed", &bytes, bytes.size(), SealVerdict::Holds},
        {"one bit changed", &flipped, flipped.size(), SealVerdict::DigestDiffers},
        {"one byte more", &bytes, bytes.size() + 1, SealVerdict::BytesAdded},
        {"one byte less", &shorter, shorter.size(), SealVerdict::BytesMissing},
        {"a file that shrinks while it is read", &shorter, bytes.size(), SealVerdict::BytesMissing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CheckSeal(seal, c.size, SourceOver(*c.read)), c.verdict);
    }
    // A file of the wrong size is refused without a byte read.
    bool read = false;
    SealSource untouched = [&read](std::uint8_t*, std::size_t) {
        read = true;
        return std::size_t{0};
    };
    EXPECT_EQ(CheckSeal(seal, bytes.size() + 5, untouched), SealVerdict::BytesAdded);
    EXPECT_FALSE(read);
}

// The records that hold no seal to check, and the ones whose seal cannot be read.
TEST(PayloadSeal, WhatTheRecordHolds) {
    PayloadSeal seal;
    SealVerdict verdict = SealVerdict::Holds;
    InstallerRecord record;
    EXPECT_FALSE(RecordedSeal(record, InstallerRecordState::Empty, seal, verdict));
    EXPECT_EQ(verdict, SealVerdict::Unsealed);
    SetRecordField(record, RecordTag::Methods, {8});
    EXPECT_FALSE(RecordedSeal(record, InstallerRecordState::Sound, seal, verdict));
    EXPECT_EQ(verdict, SealVerdict::Unsealed);
    EXPECT_FALSE(RecordedSeal(InstallerRecord{}, InstallerRecordState::Damaged, seal, verdict));
    EXPECT_EQ(verdict, SealVerdict::RecordDamaged);
    SetRecordField(record, RecordTag::Seal, {1, 2, 3});
    EXPECT_FALSE(RecordedSeal(record, InstallerRecordState::Sound, seal, verdict));
    EXPECT_EQ(verdict, SealVerdict::RecordDamaged);
    PayloadSeal written;
    written.Length = 42;
    written.Digest.fill(7);
    SetRecordField(record, RecordTag::Seal, EncodeSeal(written));
    ASSERT_TRUE(RecordedSeal(record, InstallerRecordState::Sound, seal, verdict));
    EXPECT_EQ(seal.Length, 42u);
    EXPECT_EQ(seal.Digest, written.Digest);
}

}  // namespace
