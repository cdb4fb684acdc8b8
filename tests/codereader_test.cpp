// The code reader over a member's data: codes of a width chosen per call, least significant bit
// first, -1 once the data cannot give a whole code. The member data comes through the real
// stream and counted reader, from an installer file the test writes.
#include "decode/codereader.h"

#include <cstdint>
#include <string>
#include <vector>

#include "payload/archive.h"
#include "payload/extract.h"
#include "payload/stream.h"
#include "platform/headless.h"
#include "tests/support/codestream.h"
#include "tests/support/extractrun.h"
#include "tests/support/fresh.h"

namespace {

// Makes `bytes` the data of the current member, as member extraction leaves things before the
// first code is read.
void StartMember(const std::string& bytes) {
    if (Stream.PayloadFile.fd >= 0) ClosePayload();
    UseArchive(bytes);
    OpenPayload();
    Header.CompressedSize = static_cast<std::int32_t>(bytes.size());
    BytesLeft = Header.CompressedSize;
    NeedFirstByte = true;
}

std::string Bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) out += static_cast<char>(v);
    return out;
}

struct ReaderCase {
    const char* what;
    std::string data;
    std::uint8_t width;
    std::vector<int> codes;  // what successive calls return
};

}  // namespace

FRESH_TEST(CodeReader, WorkedExamplesGiveTheirCodesThenTheEnd) {
    PrepareExtraction();
    const ReaderCase cases[] = {
        {"third code finds only 6 bits", Bytes({0x41, 0x84, 0x05}), 9, {65, 194, -1, -1}},
        {"second code ends on the last bit", Bytes({0xAB, 0xCD, 0xEF}), 12, {3499, 3836, -1, -1}},
        {"spare bits never make a code", Bytes({0xFF, 0x01}), 9, {511, -1, -1}},
        {"no data at all", "", 9, {-1, -1}},
        {"one byte is no 9-bit code", Bytes({0x41}), 9, {-1, -1}},
    };
    for (const ReaderCase& c : cases) {
        StartMember(c.data);
        for (std::size_t i = 0; i < c.codes.size(); ++i) {
            EXPECT_EQ(ReadCode(c.width), c.codes[i]) << c.what << ", call " << i + 1;
        }
    }
}

FRESH_TEST(CodeReader, WidthChangesTakeEffectAtTheNextBit) {
    PrepareExtraction();
    StartMember(PackCodes({{300, 9}, {1000, 10}, {2047, 11}, {5, 9}, {8191, 13}, {17, 15}}));
    EXPECT_EQ(ReadCode(9), 300);
    EXPECT_EQ(ReadCode(10), 1000);
    EXPECT_EQ(ReadCode(11), 2047);
    EXPECT_EQ(ReadCode(9), 5);
    EXPECT_EQ(ReadCode(13), 8191);
    EXPECT_EQ(ReadCode(15), 17);
}

FRESH_TEST(CodeReader, ANewMemberStartsCleanOnItsFirstByte) {
    PrepareExtraction();
    // The first member ends with 7 spare one bits; none of them may reach the next member.
    StartMember(Bytes({0xFF, 0xFF}));
    EXPECT_EQ(ReadCode(9), 511);
    EXPECT_EQ(ReadCode(9), -1);
    StartMember(Bytes({0x41, 0x84, 0x05}));
    EXPECT_EQ(ReadCode(9), 65);
    EXPECT_EQ(ReadCode(9), 194);
}

FRESH_TEST(CodeReader, FetchesTheByteAfterACodeAtOnce) {
    PrepareExtraction();
    // The second 12-bit code uses up the last byte, so the reader asks for the next one right
    // away: the counted reader answers -1 and draws the full file bar before any further call.
    StartMember(Bytes({0xAB, 0xCD, 0xEF}));
    EXPECT_EQ(ReadCode(12), 3499);
    EXPECT_EQ(GridRow(22).substr(25, 50), std::string(50, ' '));
    EXPECT_EQ(ReadCode(12), 3836);
    EXPECT_EQ(GridRow(22).substr(25, 50), std::string(50, static_cast<char>(219)));
}

FRESH_TEST(CodeReader, RunsGiveTheSameCodesAndTakeTheSameBytes) {
    PrepareExtraction();
    // Codes of changing widths over data that spans two input blocks, read once byte by byte
    // and once through runs; after every code both readings have taken the same bytes. The
    // runs end at blocks and bar updates, so codes are read both inside and at the ends of runs.
    std::string data;
    std::uint32_t x = 12345;
    for (int i = 0; i < 20'000; ++i) {
        x = x * 1103515245u + 12345u;
        data += static_cast<char>(x >> 24);
    }
    for (int pattern = 0; pattern < 3; ++pattern) {
        auto widthOf = [pattern](int call) {
            if (pattern == 0) return 9 + call % 5;       // the decoder's widths, in turn
            if (pattern == 1) return 1 + call * 7 % 15;  // every width the reader takes
            return call < 5000 ? 12 : 13;                // long stretches of one width
        };
        std::vector<int> codes;
        std::vector<std::int32_t> left;
        StartMember(data);
        for (int call = 0;; ++call) {
            codes.push_back(ReadCode(static_cast<std::uint8_t>(widthOf(call))));
            left.push_back(BytesLeft);
            if (codes.back() < 0) break;
        }
        StartMember(data);
        OpenMemberRun();
        for (int call = 0; call < static_cast<int>(codes.size()); ++call) {
            int code = ReadCode(static_cast<std::uint8_t>(widthOf(call)));
            CloseMemberRun();
            ASSERT_EQ(code, codes[call]) << "pattern " << pattern << ", call " << call;
            ASSERT_EQ(BytesLeft, left[call]) << "pattern " << pattern << ", call " << call;
            OpenMemberRun();
        }
        CloseMemberRun();
    }
}
