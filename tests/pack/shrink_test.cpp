// The shrink compressor, read back by the strict reader: exact streams for the small named
// cases, and for larger inputs a byte-exact round trip with no construct that decoders may read
// differently, across widenings up to 13 bits and many partial clears.
#include "pack/shrink.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "tests/pack/packdata.h"
#include "tests/pack/shrinkcheck.h"

namespace {

Bytes Shrink(const Bytes& data) {
    return ShrinkBuffer(data.data(), data.size());
}

// The stream read as 9-bit codes, for streams that never widen.
std::vector<int> Codes9(const Bytes& stream) {
    std::vector<int> codes;
    for (std::size_t bit = 0; bit + 9 <= stream.size() * 8; bit += 9) {
        int code = 0;
        for (int i = 0; i < 9; ++i) {
            std::size_t b = bit + static_cast<std::size_t>(i);
            code |= ((stream[b / 8] >> (b % 8)) & 1) << i;
        }
        codes.push_back(code);
    }
    return codes;
}

// Shrinks, reads back strictly and expects the input with no faults.
ShrinkCheck RoundTrip(const Bytes& data) {
    Bytes stream = Shrink(data);
    ShrinkCheck check = CheckShrunk(stream);
    EXPECT_TRUE(check.output == data)
        << "decoded " << check.output.size() << " of " << data.size() << " bytes, not the input";
    for (const std::string& fault : check.faults) ADD_FAILURE() << fault;
    return check;
}

// The length of a run of one byte that ends exactly with code `last`: the run is written as
// the byte, then 257 (two bytes), 258 (three), and so on, each code one byte longer.
std::size_t RunEndingWith(int last) {
    std::size_t n = static_cast<std::size_t>(last - 255);
    return n * (n + 1) / 2;
}

}  // namespace

TEST(Shrink, NamedStreamsAreWrittenCodeByCode) {
    struct Case {
        const char* input;
        std::vector<int> codes;
    };
    const Case cases[] = {
        {"A", {65}},                                 // a lone literal
        {"AB", {65, 66}},                            // two literals; 257 = AB is defined unused
        {"ABABABA", {65, 66, 257, 259}},             // 257 = AB, 258 = BA, 259 = ABA read before
                                                     // it is defined: the string and its first byte
        {"AAAAAA", {65, 257, 258}},                  // a run: 257 = AA and 258 = AAA both due next
        {"ABCABCABC", {65, 66, 67, 257, 259, 258}},  // AB, C A, then ABC BC
    };
    for (const Case& c : cases) {
        Bytes stream = Shrink(ToBytes(c.input));
        std::vector<int> codes = Codes9(stream);
        EXPECT_EQ(codes, c.codes) << c.input;
        EXPECT_EQ(stream.size(), (c.codes.size() * 9 + 7) / 8) << c.input << ": spare bytes";
        EXPECT_EQ(CheckShrunk(stream).output, ToBytes(c.input)) << c.input;
    }
}

TEST(Shrink, EmptyInputGivesNoBytes) {
    EXPECT_TRUE(Shrink({}).empty());
}

TEST(Shrink, RunsAroundEachWidthBoundary) {
    // Every code of a run is the one due next, so the code that first needs a wider width is
    // written right after the widening that makes it fit.
    for (int boundary : {512, 1024, 2048}) {
        for (int last : {boundary - 1, boundary}) {
            for (std::size_t extra : {0, 1}) {
                std::size_t length = RunEndingWith(last) + extra;
                ShrinkCheck check = RoundTrip(Bytes(length, 'x'));
                int wanted = 0;
                for (int w = 512; w <= last; w *= 2) ++wanted;
                EXPECT_EQ(check.widenings, wanted) << "run of " << length;
                EXPECT_EQ(check.undefinedCodes, last - 256) << "run of " << length;
            }
        }
    }
}

namespace {

struct LargeCase {
    const char* what;
    Bytes data;
};

// Inputs large enough to reach 13 bits and to clear many times.
std::vector<LargeCase> LargeInputs() {
    std::vector<LargeCase> cases;
    cases.push_back({"text of a large vocabulary", WordText(3'000'000, 30000, 1)});
    cases.push_back({"machine records", RecordBytes(1'500'000, 2)});
    cases.push_back({"noise", NoiseBytes(400'000, 3)});
    return cases;
}

}  // namespace

TEST(Shrink, LargeInputsWidenToThirteenBitsAndClearManyTimes) {
    for (const LargeCase& c : LargeInputs()) {
        SCOPED_TRACE(c.what);
        ShrinkCheck check = RoundTrip(c.data);
        EXPECT_EQ(check.maxWidth, 13);
        EXPECT_GE(check.clears, 5);
    }
}

TEST(Shrink, LongRunFillsTheTableAndKeepsGoing) {
    // A run defines one chain of ever longer strings, each the only child of the one before:
    // a full table then has a single leaf, and it is the code just written.
    ShrinkCheck check = RoundTrip(Bytes(RunEndingWith(8191) + 5'000'000, 0));
    EXPECT_EQ(check.maxWidth, 13);
    EXPECT_GE(check.clears, 1);
}

TEST(Shrink, FeedingInPiecesGivesTheSameStream) {
    Bytes data = WordText(600'000, 8000, 4);
    Bytes whole = Shrink(data);
    for (std::size_t piece : {1, 7, 4096, 65536}) {
        auto encoder = std::make_unique<ShrinkEncoder>();
        ShrinkStart(*encoder);
        Bytes stream;
        for (std::size_t at = 0; at < data.size(); at += piece) {
            ShrinkFeed(*encoder, data.data() + at, std::min(piece, data.size() - at));
            stream.insert(stream.end(), encoder->output.begin(), encoder->output.end());
            encoder->output.clear();
        }
        ShrinkFinish(*encoder);
        stream.insert(stream.end(), encoder->output.begin(), encoder->output.end());
        EXPECT_TRUE(stream == whole) << "pieces of " << piece;
    }
}

TEST(Shrink, AnEncoderUsedAgainGivesEachMemberTheStreamOfANewOne) {
    // A new member empties only the search entries the last one used: none may be left over.
    std::vector<Bytes> members;
    for (const LargeCase& c : LargeInputs()) members.push_back(c.data);
    members.push_back(WordText(20'000, 300, 7));
    members.push_back(Bytes(5000, 'a'));
    members.push_back(WordText(600'000, 8000, 4));
    auto encoder = std::make_unique<ShrinkEncoder>();
    for (int round = 0; round < 2; ++round) {
        for (std::size_t m = 0; m < members.size(); ++m) {
            ShrinkStart(*encoder);
            ASSERT_TRUE(ShrinkSearchMatchesModel(*encoder)) << "member " << m;
            ShrinkFeed(*encoder, members[m].data(), members[m].size());
            ShrinkFinish(*encoder);
            EXPECT_TRUE(encoder->output == Shrink(members[m])) << "member " << m;
        }
    }
}

TEST(Shrink, EveryClearLeavesTheSearchHoldingExactlyTheDefinedCodes) {
    // Fed in pieces, the encoder is looked at after every piece in which a clear came: a string
    // the search lost would cost compression without breaking the stream, so it is looked for
    // directly.
    for (const LargeCase& c : LargeInputs()) {
        SCOPED_TRACE(c.what);
        auto encoder = std::make_unique<ShrinkEncoder>();
        ShrinkStart(*encoder);
        std::uint32_t clearsSeen = 0;
        int looks = 0;
        for (std::size_t at = 0; at < c.data.size(); at += 4096) {
            ShrinkFeed(*encoder, c.data.data() + at,
                       std::min<std::size_t>(4096, c.data.size() - at));
            encoder->output.clear();
            if (encoder->clears == clearsSeen) continue;
            clearsSeen = encoder->clears;
            ++looks;
            ASSERT_TRUE(ShrinkSearchMatchesModel(*encoder)) << "after clear " << clearsSeen;
        }
        EXPECT_GE(looks, 3);
    }
}

TEST(Shrink, HistoricTextShrinksAsWellAsTheHistoricArchiver) {
    Bytes text = HistoricText();
    ASSERT_EQ(text.size(), 81682u);
    RoundTrip(text);
    std::size_t size = Shrink(text).size();
    std::printf(
        "historic text: %zu -> %zu bytes (%.1f %%), the historic archiver %u\n", text.size(), size,
        100.0 * static_cast<double>(size) / static_cast<double>(text.size()), HistoricShrunkSize());
    // Greedy matching over the same table ends within a few bytes of the historic stream; a
    // fault in the clear or the widening costs far more than this margin.
    EXPECT_LE(size, HistoricShrunkSize() + HistoricShrunkSize() / 100);
}
