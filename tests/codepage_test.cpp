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

// Whether a shown text is safe on a terminal: valid UTF-8 with no control character (C0, DEL,
// C1) and no mark that turns the writing direction.
bool SafeToShow(const std::string& text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        long ch = DecodeUtf8(text, pos);
        if (ch < 0x20 || ch == 0x7F || (ch >= 0x80 && ch <= 0x9F)) return false;
        if (ch == 0x202E || ch == 0x202D || ch == 0x2067 || ch == 0x200F) return false;
    }
    return true;
}

// Each kind of byte a name can hold, in either set: what shows, and that it is safe to show.
TEST(CodePage, ShownNameSpellsOutWhatCouldSteerTheTerminal) {
    struct Case {
        const char* what;
        std::string name;
        NameSet set;
        std::string shown;
    };
    const Case cases[] = {
        {"plain", "README.TXT", NameSet::Host, "README.TXT"},
        {"UTF-8 letters stay", "caf\xC3\xA9 \xE2\x82\xAC", NameSet::Host,
         "caf\xC3\xA9 \xE2\x82\xAC"},
        {"escape and bell", "\x1b]0;pwned\aBIG", NameSet::Host, "\\x1b]0;pwned\\x07BIG"},
        {"newline, tab, DEL", "a\nb\tc\x7f", NameSet::Host, "a\\x0ab\\x09c\\x7f"},
        {"NUL", std::string("A\0B", 3), NameSet::Host, "A\\x00B"},
        {"C1 as UTF-8",
         "a\xC2\x9B"
         "b",
         NameSet::Host, "a\\u009bb"},
        {"lone bytes", "a\xFF\x9B\xC3", NameSet::Host, "a\\xff\\x9b\\xc3"},
        {"overlong slash", "\xC0\xAF", NameSet::Host, "\\xc0\\xaf"},
        {"surrogate", "\xED\xA0\x80", NameSet::Host, "\\xed\\xa0\\x80"},
        {"right-to-left override", "abc\xE2\x80\xAEtxt.exe", NameSet::Host, "abc\\u202etxt.exe"},
        {"isolates and marks", "\xE2\x81\xA6\xE2\x80\x8F\xD8\x9C\xE2\x80\xA8", NameSet::Host,
         "\\u2066\\u200f\\u061c\\u2028"},
        {"code page glyphs", "\x1b]0;\x07\x9b\xFF", NameSet::Cp437, "\u2190]0;\u2022\u00A2\u00A0"},
        {"code page NUL", std::string("A\0B.TXT", 7), NameSet::Cp437, "A\\x00B.TXT"},
        {"code page DEL", "\x7f", NameSet::Cp437, "\u2302"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string shown = ShownName(c.name, c.set);
        EXPECT_EQ(shown, c.shown);
        EXPECT_TRUE(SafeToShow(shown)) << shown;
        EXPECT_EQ(ShownName(shown, NameSet::Host), shown) << "shown twice is shown once";
    }
}

// Every byte, alone and after a lead byte, shows safely from either set.
TEST(CodePage, ShownNameIsSafeForEveryByte) {
    for (int a = 0; a < 256; ++a) {
        for (int b : {0x00, 0x80, 0x9B, 0xBF, 0xC2, 0xFF}) {
            std::string name = {static_cast<char>(a), static_cast<char>(b)};
            EXPECT_TRUE(SafeToShow(ShownName(name, NameSet::Host))) << a << " " << b;
            EXPECT_TRUE(SafeToShow(ShownName(name, NameSet::Cp437))) << a << " " << b;
        }
    }
}
