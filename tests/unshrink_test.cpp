// The unshrink decoder, end to end: each stream is the data of a shrunk member in an archive
// the test builds, extracted by ExtractPayload onto drive C:. Codes are written with their
// widths; the comment beside a code says what it stands for.
#include "decode/unshrink.h"

#include <cstdio>
#include <string>
#include <vector>

#include "installer/exithandler.h"
#include "platform/headless.h"
#include "platform/memory.h"
#include "tests/support/archivebuild.h"
#include "tests/support/codestream.h"
#include "tests/support/extractrun.h"
#include "tests/support/fresh.h"

namespace {

// Extracts one shrunk member OUT.BIN whose stored CRC is that of `expected`; returns what the
// file holds afterwards. As an installer run, the exit handler has the last word. The file of an
// earlier case goes first: damaged data never replaces a file.
std::string Expand(const std::string& codes, const std::string& expected,
                   ExtractionOutcome* outcome = nullptr, bool asInstaller = false) {
    std::remove(OnDriveC("OUT.BIN").c_str());
    UseArchive(BuildArchive({ShrunkMember("OUT.BIN", codes, expected)}));
    ExtractionOutcome result = RunExtraction(asInstaller);
    if (outcome != nullptr) *outcome = result;
    return ReadHostFile(OnDriveC("OUT.BIN"));
}

struct DecodeCase {
    const char* what;
    std::string codes;
    std::string output;
    int messages;  // boxes about code 256 that need a key
};

}  // namespace

FRESH_TEST(Unshrink, WorkedExamplesAndSmallStreamsDecodeExactly) {
    PrepareExtraction();
    const DecodeCase cases[] = {
        // 257 = AB, 258 = BA; 259 is not defined yet when it comes: AB + A.
        {"string plus its own first byte", PackCodes9({65, 66, 257, 259}), "ABABABA", 0},
        // The clear frees 257 and 258; 257 is then redefined as AC.
        {"clear, then a freed code redefined", PackCodes9({65, 66, 65, 256, 2, 67, 257}), "ABACAC",
         0},
        {"the same without the clear", PackCodes9({65, 66, 65, 67, 257}), "ABACAB", 0},
        // 259 = ABA has the child 260 = ABAA at the clear, so it survives and keeps its prefix
        // 257; 258 is freed and is the first code reused (as AB).
        {"a code with a child survives a clear",
         PackCodes9({65, 66, 257, 259, 65, 256, 2, 66, 259}), "ABABABAABABA", 0},
        // Continues the stream above: 258 was handed out first after the clear, as AB.
        {"the lowest freed code is reused first",
         PackCodes9({65, 66, 257, 259, 65, 256, 2, 66, 259, 258}), "ABABABAABABAAB", 0},
        // The clear right after the first code frees every code; 257 is handed out next.
        {"clear before any code is defined", PackCodes9({65, 256, 2, 66, 257}), "ABAB", 0},
        {"256 then 3", PackCodes9({65, 256, 3, 66}), "AB", 1},
        {"256 then 256", PackCodes9({65, 66, 256, 256, 67}), "ABC", 1},
        {"a lone 256 at the end", PackCodes9({65, 66, 256}), "AB", 1},
        {"a single code", PackCodes9({65}), "A", 0},
        {"no data", "", "", 0},
        // The first code is taken as a literal whatever it is: 300 writes its low byte, 44.
        {"first code above 255", PackCodes9({300, 65}), ",A", 0},
    };
    for (const DecodeCase& c : cases) {
        for (int i = 0; i < c.messages; ++i) HeadlessPushKey(13);
        std::size_t keysBefore = HeadlessScreensAtKeys().size();
        ExtractionOutcome outcome{};
        EXPECT_EQ(Expand(c.codes, c.output, &outcome), c.output) << c.what;
        EXPECT_TRUE(outcome.returned) << c.what;
        EXPECT_FALSE(InstallAborted) << c.what;
        ASSERT_EQ(HeadlessScreensAtKeys().size(), keysBefore + c.messages) << c.what;
        if (c.messages > 0) {
            EXPECT_EQ(BoxLinesAtKey(keysBefore),
                      BoxLines("", "Encountered code 256 not followed by 1 or 2!", "", "",
                               "...Press Any Key to continue..."))
                << c.what;
        }
    }
}

FRESH_TEST(Unshrink, EachWideningTakesEffectFromTheNextCode) {
    PrepareExtraction();
    // The 1 after each 256 is read at the old width, the code after it at the new one.
    std::string codes = PackCodes({
        {65, 9},             // A
        {256, 9},  {1, 9},   // now 10 bits
        {66, 10},            // B; 257 = AB
        {256, 10}, {1, 10},  // 11
        {257, 11},           // AB; 258 = BA
        {256, 11}, {1, 11},  // 12
        {258, 12},           // BA; 259 = ABB
        {256, 12}, {1, 12},  // 13
        {259, 13},           // ABB; 260 = BAA
        {256, 13}, {1, 13},  // 14
        {260, 14},           // BAA; 261 = ABBB
        {256, 14}, {1, 14},  // 15
        {261, 15},           // ABBB
    });
    EXPECT_EQ(Expand(codes, "ABABBAABBBAAABBB"), "ABABBAABBBAAABBB");
    EXPECT_FALSE(InstallAborted);
}

FRESH_TEST(Unshrink, AFullTableAddsNothingAndKeepsDecoding) {
    PrepareExtraction();
    CodeStream stream;
    std::string expected;
    // Code 65 over and over defines 257..8191 as AA; the first code defines nothing, so the
    // table is full after 7936 codes.
    for (int i = 0; i < 7936; ++i) {
        PutCode(stream, 65, 9);
        expected += 'A';
    }
    PutCode(stream, 66, 9);  // B; AB would be added, but no code is free
    expected += 'B';
    for (int i = 0; i < 4; ++i) {  // widen to 13 bits to reach the top of the table
        PutCode(stream, 256, 9 + i);
        PutCode(stream, 1, 9 + i);
    }
    PutCode(stream, 8191, 13);  // still AA
    PutCode(stream, 300, 13);   // still AA
    PutCode(stream, 67, 13);    // C
    expected += "AAAAC";
    EXPECT_EQ(Expand(FinishCodes(stream), expected), expected);
    EXPECT_FALSE(InstallAborted);
}

FRESH_TEST(Unshrink, DecodesTheSameAcrossInputBlocks) {
    PrepareExtraction();
    // 20000 codes of 9 bits take 22500 bytes, so the member's data spans two input blocks and
    // its output two output blocks.
    CodeStream stream;
    std::string expected;
    for (int i = 0; i < 20000; ++i) {
        unsigned literal = 'a' + static_cast<unsigned>(i % 26);
        PutCode(stream, literal, 9);
        expected += static_cast<char>(literal);
    }
    EXPECT_EQ(Expand(FinishCodes(stream), expected), expected);
}

// A literal is copied from where it was last written; once the window has moved on past that
// place (more than twice its 64 KiB kept), the literal must come from its own byte again, not
// from whatever the window holds there now.
FRESH_TEST(Unshrink, ALiteralLongUnusedOutlivesTheWindow) {
    PrepareExtraction();
    CodeStream stream;
    std::string expected;
    auto literal = [&](char byte) {
        PutCode(stream, static_cast<unsigned char>(byte), 9);
        expected += byte;
    };
    literal('Q');  // the first code, at window position 0
    literal('Z');
    // 300,000 literals a..y: the window slides twice, and the table fills (no code is free
    // after the first 7935 codes, so every code after that is a literal).
    for (int i = 0; i < 300'000; ++i) literal(static_cast<char>('a' + i % 25));
    literal('Z');
    literal('Q');
    literal('Q');
    EXPECT_EQ(Expand(FinishCodes(stream), expected), expected);
}

namespace {

// The code of A at 9 bits, `widenings` times 256, 1 (each at the width reached so far), then
// `last` at the final width unless it is negative.
std::string AfterWidenings(int widenings, int last) {
    CodeStream stream;
    PutCode(stream, 65, 9);
    for (int i = 0; i < widenings; ++i) {
        PutCode(stream, 256, 9 + i);
        PutCode(stream, 1, 9 + i);
    }
    if (last >= 0) PutCode(stream, static_cast<unsigned>(last), 9 + widenings);
    return FinishCodes(stream);
}

struct DamageCase {
    const char* what;
    std::string codes;
    const char* message;
    std::string fileAfter;  // what the output file holds when the stop comes
};

}  // namespace

FRESH_TEST(Unshrink, DamagedStreamsStopWithTheDecodersMessage) {
    PrepareExtraction();
    const DamageCase cases[] = {
        {"code above 8191", AfterWidenings(5, 8192), "Invalid code encountered!", ""},
        {"a seventh widening would pass 15 bits", AfterWidenings(7, -1),
         "Invalid code size encountered!", ""},
        // 300 is an undefined first code; 257 (undefined) unwinds to it and finds no string.
        {"chain into an undefined first code", PackCodes9({300, 257}), "Invalid code encountered!",
         ""},
        // 259 is freed by the second clear while it is the previous code; the undefined 259
        // that follows unwinds into it.
        {"chain into a code freed by a clear",
         PackCodes9({65, 66, 257, 259, 65, 256, 2, 66, 259, 256, 2, 259}),
         "Invalid code encountered!", ""},
        // The previous code 257 is freed by the clear and handed out again at once as its own
        // child (257 = 257 + A): unwinding it never reaches a literal. What was decoded so far
        // is written out before the stop.
        {"a string that loops", PackCodes9({65, 66, 257, 256, 2, 65, 257}), "Stack Overflow!",
         "ABABA"},
    };
    for (const DamageCase& c : cases) {
        HeadlessPushKey(13);
        std::size_t keysBefore = HeadlessScreensAtKeys().size();
        ExtractionOutcome outcome{};
        std::string file = Expand(c.codes, "whatever", &outcome, true);
        // The stop ends the program before the tables are given back; the next case in this
        // process allocates them again.
        UnshrinkRelease();
        ExpectStoppedWithBox(outcome, keysBefore,
                             BoxLines("", c.message, "", "", "...Press Any Key to Exit..."),
                             c.what);
        EXPECT_EQ(file, c.fileAfter) << c.what;
        // The file is left as the stop found it: never stamped with the member's time.
        EXPECT_NE(ModTime(OnDriveC("OUT.BIN")), StampTime(TestFileDate, TestFileTime)) << c.what;
    }
}

FRESH_TEST(Unshrink, MissingMemoryForAnyTableSkipsTheMemberUntouched) {
    PrepareExtraction();
    const std::size_t buffers = ParagraphsInUse();
    // The three blocks take 2561, 992 and 1025 paragraphs; each limit lets the ones before the
    // refused block through.
    const std::size_t limits[] = {buffers, buffers + 2561 * 16, buffers + (2561 + 992) * 16};
    for (std::size_t limit : limits) {
        WriteHostFile(OnDriveC("OUT.BIN"), "kept");
        SetParagraphLimit(limit);
        TestMember shrunk = ShrunkMember("OUT.BIN", PackCodes9({65, 66}), "AB");
        TestMember after = StoredMember("AFTER.TXT", "next");
        UseArchive(BuildArchive({shrunk, after}));
        HeadlessPushKey(13);
        std::size_t keysBefore = HeadlessScreensAtKeys().size();
        ExtractionOutcome outcome = RunExtraction();
        EXPECT_TRUE(outcome.returned) << limit;
        ASSERT_EQ(HeadlessScreensAtKeys().size(), keysBefore + 1) << limit;
        EXPECT_EQ(BoxLinesAtKey(keysBefore),
                  BoxLines("Not enough memory available to install: ", "", "OUT.BIN", "",
                           "Skipping file... Press Any Key to Continue.."))
            << limit;
        EXPECT_EQ(ReadHostFile(OnDriveC("OUT.BIN")), "kept") << limit;
        EXPECT_EQ(ReadHostFile(OnDriveC("AFTER.TXT")), "next") << limit;
        EXPECT_EQ(ParagraphsInUse(), buffers) << limit;
        EXPECT_TRUE(InstallAborted) << limit;
        InstallAborted = false;  // so that the next case shows its own setting of the flag
    }
}
