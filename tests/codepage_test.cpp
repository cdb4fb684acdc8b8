// Code page 437 and UTF-8: every code round-trips, the characters that names and screens rely
// on convert to the right Unicode characters, and texts that do not convert are refused (or
// replaced, by the lossy form).
#include "platform/codepage.h"

#include <gtest/gtest.h>

#include <string>

TEST(CodePage, EveryCodeRoundTripsThroughUtf8) {
    for (int code = 0; code < 256; ++code) {
        std::string one(1, static_cast<char>(code));
        std::string utf8 = Cp437ToUtf8(one);
        std::string back;
        ASSERT_TRUE(Utf8ToCp437(utf8, back)) << "code " << code;
        EXPECT_EQ(back, one) << "code " << code;
        EXPECT_EQ(UnicodeToCp437(Cp437ToUnicode(static_cast<std::uint8_t>(code))), code);
        EXPECT_EQ(Utf8ToCp437Lossy(utf8), one) << "code " << code;
    }
}

TEST(CodePage, KnownCharactersAndTheirUtf8) {
    struct Case {
        std::uint8_t code;
        const char* utf8;
    };
    const Case cases[] = {
        {'A', "A"},        // ASCII stands for itself
        {0x01, "\u263A"},  // smiley
        {0x7F, "\u2302"},  // house
        {0x82, "\u00E9"},  // e acute
        {0x90, "\u00C9"},  // E acute
        {0x98, "\u00FF"},  // y diaeresis
        {0xC9, "\u2554"},  // double box corner
        {0xDB, "\u2588"},  // full block
        {0xE1, "\u00DF"},  // sharp s
        {0xFF, "\u00A0"},  // no-break space
    };
    for (const Case& c : cases) {
        std::string one(1, static_cast<char>(c.code));
        EXPECT_EQ(Cp437ToUtf8(one), c.utf8) << "code " << int(c.code);
        std::string back;
        ASSERT_TRUE(Utf8ToCp437(c.utf8, back)) << c.utf8;
        EXPECT_EQ(back, one) << c.utf8;
    }
    EXPECT_EQ(Cp437ToUtf8("caf\x82 \xC9\xCD\xBB"), "caf\u00E9 \u2554\u2550\u2557");
}

TEST(CodePage, AsciiControlCharactersConvertToTheirOwnCodes) {
    std::string back;
    ASSERT_TRUE(Utf8ToCp437("a\tb\r\n\x1B\x7F", back));
    EXPECT_EQ(back, "a\tb\r\n\x1B\x7F");
}

TEST(CodePage, TextsThatDoNotConvertAreRefusedOrReplaced) {
    struct Case {
        const char* what;
        std::string utf8;
        std::string lossy;
    };
    const Case cases[] = {
        {"a character the code page lacks", "a\u20ACb", "a?b"},
        {"a character beyond the basic plane", "\U0001F600", "?"},
        {"an overlong two-byte form", "x\xC0\x80", "x??"},
        {"an overlong three-byte form", "\xE0\x80\xAF", "???"},
        {"a lone continuation byte", "\x80z", "?z"},
        {"a sequence cut off at the end", "\xE2\x94", "??"},
        {"a surrogate", "\xED\xA0\x80", "???"},
        {"a value beyond Unicode", "\xF4\x90\x80\x80", "????"},
        {"a byte that never starts a character", "\xFF", "?"},
    };
    for (const Case& c : cases) {
        std::string out;
        EXPECT_FALSE(Utf8ToCp437(c.utf8, out)) << c.what;
        EXPECT_EQ(Utf8ToCp437Lossy(c.utf8), c.lossy) << c.what;
    }
}

TEST(CodePage, AppendUtf8WritesEachLength) {
    std::string out;
    AppendUtf8(out, U'A');
    AppendUtf8(out, U'\u00E9');
    AppendUtf8(out, U'\u2554');
    AppendUtf8(out, U'\U0001F600');
    EXPECT_EQ(out, "A\xC3\xA9\xE2\x95\x94\xF0\x9F\x98\x80");
}
