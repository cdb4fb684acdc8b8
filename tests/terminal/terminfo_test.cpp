// The terminfo module: templates expanded operator by operator (a table of hand-written
// templates and what they give), entries built byte by byte and read back, damaged entries that
// must read as no entry or as absent capabilities, and the search of the terminfo directories
// with copies of a real entry in temporary directories.
#include "terminal/terminfo.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/hostfile.h"
#include "tests/support/terminfobuild.h"

namespace {

// ---- Expansion -----------------------------------------------------------------------------

struct ExpandCase {
    const char* templ;        // the template
    std::vector<int> params;  // its parameters
    std::string expected;     // what it expands to
};

const ExpandCase ExpandCases[] = {
    // Output and parameters.
    {"plain text", {}, "plain text"},
    {"100%%", {}, "100%"},
    {"%p1%d", {42}, "42"},
    {"%p1%d,%p9%d", {-7, 0, 0, 0, 0, 0, 0, 0, 9}, "-7,9"},
    {"%p9%d", {}, "0"},                   // a parameter not given is 0
    {"%p0%d", {5}, "0"},                  // no %p0: nothing pushed
    {"%p1%c%p2%c", {65, 0}, "A\200"},     // a NUL goes out as 0200, never lost
    {"%p1%s|%p1%:-4s|", {7}, "7|7   |"},  // %s takes the number's text
    {"%p1%l%d", {-12345}, "6"},
    // Formats.
    {"%p1%o %p1%x %p1%X", {255}, "377 ff FF"},
    {"%p1%#x %p1%#o", {255}, "0xff 0377"},
    {"[%p1%3d][%p1%03d][%p1%:-3d][%p1%:+d][%p1% d]", {5}, "[  5][005][5  ][+5][ 5]"},
    {"[%p1%.3d][%p1%5.3d][%p1%2d]", {5}, "[005][  005][ 5]"},
    {"%p1%x", {-1}, "ffffffff"},
    {"%p1%2000d", {7}, "7"},  // a width no terminal has is dropped
    // Arithmetic: the first operand is the one pushed first.
    {"%p1%p2%+%d %p1%p2%-%d %p1%p2%*%d", {3, 4}, "7 -1 12"},
    {"%p1%p2%/%d %p1%p2%m%d", {-9, 2}, "-4 -1"},
    {"%p1%{0}%/%d %p1%{0}%m%d", {9}, "0 0"},  // division by zero gives 0
    {"%p1%p2%/%d %p1%p2%m%d", {INT_MIN, -1}, "-2147483648 0"},
    {"%p1%p2%*%d %p1%p2%+%d", {INT_MAX, 2}, "-2 -2147483647"},  // wraps
    {"%p1%p2%&%d %p1%p2%|%d %p1%p2%^%d", {12, 10}, "8 14 6"},
    {"%p1%p2%=%d%p1%p2%>%d%p1%p2%<%d", {3, 4}, "001"},
    {"%p1%p2%=%d%p1%p2%>%d%p1%p2%<%d", {4, 3}, "010"},
    {"%p1%p2%A%d%p1%p2%O%d%p1%!%d%p1%~%d", {1, 0}, "010-2"},
    {"%p1%p2%A%d%p1%p2%O%d%p1%!%d%p1%~%d", {0, 0}, "001-1"},
    // Constants.
    {"%'A'%d %{123}%d %{0}%d", {}, "65 123 0"},
    {"%p1%'0'%+%c", {5}, "5"},
    // %i counts the first two parameters from 1, and only them.
    {"\033[%i%p1%d;%p2%dH", {4, 9}, "\033[5;10H"},
    {"%i%p1%d %p2%d %p3%d", {0, 0, 5}, "1 1 5"},
    {"%i%i%p1%d", {0}, "2"},
    // Conditionals, nested and with %e chains.
    {"%?%p1%tyes%eno%;", {1}, "yes"},
    {"%?%p1%tyes%eno%;", {0}, "no"},
    {"%?%p1%tyes%;.", {0}, "."},
    {"%?%p1%t%?%p2%ta%eb%;%ec%;!", {1, 1}, "a!"},
    {"%?%p1%t%?%p2%ta%eb%;%ec%;!", {1, 0}, "b!"},
    {"%?%p1%t%?%p2%ta%eb%;%ec%;!", {0, 1}, "c!"},
    {"%?%p1%{1}%=%tone%e%p1%{2}%=%ttwo%e%p1%{3}%=%tthree%eother%;", {1}, "one"},
    {"%?%p1%{1}%=%tone%e%p1%{2}%=%ttwo%e%p1%{3}%=%tthree%eother%;", {2}, "two"},
    {"%?%p1%{1}%=%tone%e%p1%{2}%=%ttwo%e%p1%{3}%=%tthree%eother%;", {3}, "three"},
    {"%?%p1%{1}%=%tone%e%p1%{2}%=%ttwo%e%p1%{3}%=%tthree%eother%;", {4}, "other"},
    {"%?%p1%t100%%%e%%%;", {0}, "%"},  // "%%" in a skipped part is no mark
    // xterm-256color's setaf: 8, 16 and 256 colours in one chain.
    {"\033[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m", {3}, "\033[33m"},
    {"\033[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m", {12}, "\033[94m"},
    {"\033[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m", {200}, "\033[38;5;200m"},
    // Dynamic variables.
    {"%p1%Pa%ga%ga%+%d", {4}, "8"},
    {"%ga%d%gz%d", {}, "00"},  // each expansion starts them at 0
    {"%p1%Pq%p2%Pr%gr%gq%-%d", {10, 3}, "-7"},
    // The stack: a pop of an empty one gives 0; a push past its 20 is dropped.
    {"%+%d|%d|%!%d", {}, "0|0|1"},
    {"%?%tx%ey%;", {}, "y"},
    {"%{1}%{2}%{3}%{4}%{5}%{6}%{7}%{8}%{9}%{10}%{11}%{12}%{13}%{14}%{15}%{16}%{17}%{18}%{19}"
     "%{20}%{21}%{22}%d%d",
     {},
     "2019"},
    // What is not the language passes without harm.
    {"a%zb%", {}, "ab"},
    {"%Pa%g!x%P", {}, "x"},  // a variable of no name is none
    {"%'", {}, ""},
    {"%{12", {}, ""},
    {"x$<5>y", {}, "x$<5>y"},  // padding is left to TerminfoWithoutPadding
};

TEST(TerminfoExpand, EveryOperator) {
    for (const ExpandCase& c : ExpandCases) {
        SCOPED_TRACE(c.templ);
        std::string got =
            TerminfoExpandList(c.templ, c.params.data(), static_cast<int>(c.params.size()));
        EXPECT_EQ(got, c.expected);
    }
}

// The variadic form passes its parameters in order, as tiparm does.
TEST(TerminfoExpand, TakesItsParametersInOrder) {
    EXPECT_EQ(TerminfoExpand("%p1%d;%p2%d;%p9%d", 1, 2, 3, 4, 5, 6, 7, 8, 9), "1;2;9");
    EXPECT_EQ(TerminfoExpand("\033[%p1%d q", 3), "\033[3 q");
    EXPECT_EQ(TerminfoExpand(nullptr, 1), "");
}

// Static variables keep their values from one expansion to the next; dynamic ones do not.
TEST(TerminfoExpand, StaticVariablesLastDynamicOnesDoNot) {
    EXPECT_EQ(TerminfoExpand("%p1%PZ%p1%Pz"), "");
    EXPECT_EQ(TerminfoExpand("%p1%PZ%p1%Pz", 9), "");
    EXPECT_EQ(TerminfoExpand("%gZ%d,%gz%d"), "9,0");
    EXPECT_EQ(TerminfoExpand("%gZ%{1}%+%PZ%gZ%d"), "10");
    EXPECT_EQ(TerminfoExpand("%gZ%d"), "10");
}

TEST(TerminfoExpand, PaddingIsRemovedInOnePlace) {
    EXPECT_EQ(TerminfoWithoutPadding("\033[H$<5>\033[2J$<50/*>x"), "\033[H\033[2Jx");
    EXPECT_EQ(TerminfoWithoutPadding("$<5"), "$<5");  // not closed: not padding
    EXPECT_EQ(TerminfoWithoutPadding(nullptr), "");
}

// ---- Reading entries -----------------------------------------------------------------------

// Standard indices, as terminfo orders its capabilities.
constexpr int AmIndex = 1, XenlIndex = 4, GnIndex = 6, HcIndex = 7;
constexpr int ColsIndex = 0, LinesIndex = 2, ColorsIndex = 13;
constexpr int ClearIndex = 5, CupIndex = 10, Sgr0Index = 39, SetafIndex = 359;

TestTerminfo SampleTerminfo() {
    TestTerminfo t;
    t.flags = {{AmIndex, 1}, {XenlIndex, 1}};
    t.numbers = {{ColsIndex, 80}, {LinesIndex, -2}, {ColorsIndex, 256}};
    t.strings = {{ClearIndex, "\033[H\033[2J"},
                 {CupIndex, "\033[%i%p1%d;%p2%dH"},
                 {Sgr0Index, "\033[m"},
                 {SetafIndex, "\033[38;5;%p1%dm"}};
    t.extraFlags = {{"XT", 1}, {"AX", 0}};
    t.extraNumbers = {{"U8", 1}};
    t.extraStrings = {{"Ss", "\033[%p1%d q"}, {"Se", "\033[2 q"}};
    return t;
}

bool Parse(const std::string& bytes, TerminfoEntry& entry) {
    return TerminfoParse(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), entry);
}

TEST(TerminfoRead, BothNumberFormatsWithUserDefinedCapabilities) {
    for (bool wide : {false, true}) {
        SCOPED_TRACE(wide ? "32-bit numbers" : "16-bit numbers");
        TestTerminfo t = SampleTerminfo();
        t.wide = wide;
        if (wide) t.numbers[ColorsIndex] = 0x1000000;  // more than 16 bits hold
        TerminfoEntry entry;
        ASSERT_TRUE(Parse(BuildTerminfo(t), entry));
        EXPECT_EQ(entry.names, "tavo-test|a terminal of the tests");
        EXPECT_TRUE(TerminfoFlag(entry, "am"));
        EXPECT_TRUE(TerminfoFlag(entry, "xenl"));
        EXPECT_FALSE(TerminfoFlag(entry, "gn"));
        EXPECT_EQ(TerminfoNumber(entry, "cols"), 80);
        EXPECT_EQ(TerminfoNumber(entry, "lines"), -1) << "cancelled counts as absent";
        EXPECT_EQ(TerminfoNumber(entry, "colors"), wide ? 0x1000000 : 256);
        EXPECT_STREQ(TerminfoString(entry, "clear"), "\033[H\033[2J");
        EXPECT_STREQ(TerminfoString(entry, "cup"), "\033[%i%p1%d;%p2%dH");
        EXPECT_STREQ(TerminfoString(entry, "sgr0"), "\033[m");
        EXPECT_STREQ(TerminfoString(entry, "setaf"), "\033[38;5;%p1%dm");
        EXPECT_EQ(TerminfoString(entry, "smcup"), nullptr);
        EXPECT_EQ(TerminfoString(entry, "setab"), nullptr) << "past the entry's strings";
        EXPECT_STREQ(TerminfoString(entry, "Ss"), "\033[%p1%d q");
        EXPECT_STREQ(TerminfoString(entry, "Se"), "\033[2 q");
        EXPECT_TRUE(TerminfoFlag(entry, "XT"));
        EXPECT_FALSE(TerminfoFlag(entry, "AX"));
        EXPECT_EQ(TerminfoNumber(entry, "U8"), 1);
        EXPECT_EQ(TerminfoString(entry, "XT"), nullptr) << "a boolean is no string";
        EXPECT_EQ(TerminfoString(entry, "Cr"), nullptr);
        EXPECT_TRUE(TerminfoScreenType(entry));
    }
}

// The types setupterm refuses: hardcopy, and generic without cursor motion and clearing.
TEST(TerminfoRead, ScreenTypesAsSetuptermJudgesThem) {
    struct Case {
        const char* name;
        std::map<int, int> flags;
        std::map<int, std::string> strings;
        bool screen;
    };
    const Case cases[] = {
        {"plain", {}, {{CupIndex, "x"}}, true},
        {"hardcopy", {{HcIndex, 1}}, {{CupIndex, "x"}, {ClearIndex, "c"}}, false},
        {"generic", {{GnIndex, 1}}, {}, false},
        {"generic without clear", {{GnIndex, 1}}, {{CupIndex, "x"}}, false},
        {"generic that can move and clear",
         {{GnIndex, 1}},
         {{CupIndex, "x"}, {ClearIndex, "c"}},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestTerminfo t;
        t.flags = c.flags;
        t.strings = c.strings;
        TerminfoEntry entry;
        ASSERT_TRUE(Parse(BuildTerminfo(t), entry));
        EXPECT_EQ(TerminfoScreenType(entry), c.screen);
    }
}

// Damaged entries: whatever the counts claim, nothing is read outside the bytes, and an entry
// that claims more than it holds is no entry.
// What an entry may say: lines and columns up to 1000, parameterized strings that cannot expand
// past a few hundred bytes (literal strings of any length are an entry's own business).
TEST(TerminfoRead, EntriesBeyondAnyScreenAreDamaged) {
    std::string sixteen;
    for (int i = 0; i < 16; ++i) sixteen += "%p1%1000d";
    const std::string longLiteral(4000, 'x');
    struct Case {
        const char* what;
        bool wide;
        int index;          // a number's index, or -1 for the string case
        int value;          // the number
        std::string cup;    // the cursor motion ("" for the sample's own)
        std::string extra;  // a user-defined string ("" for none)
        bool sound;
    };
    const Case cases[] = {
        {"1000 columns", false, ColsIndex, 1000, "", "", true},
        {"1001 columns", false, ColsIndex, 1001, "", "", false},
        {"32767 lines", false, LinesIndex, 32767, "", "", false},
        {"two thousand million lines", true, LinesIndex, 2000000000, "", "", false},
        {"a field of 400 digits", false, -1, 0, "\033[%p1%400d;%p2%dH", "", true},
        {"a field of 1000 digits", false, -1, 0, "\033[%p1%1000d;%p2%dH", "", false},
        {"a precision of 1000", false, -1, 0, "\033[%p1%.1000d;%p2%dH", "", false},
        {"sixteen fields of 1000", false, -1, 0, sixteen, "", false},
        {"in a user-defined string", false, -1, 0, "", "%p1%1000d", false},
        {"a long literal string", false, -1, 0, "", longLiteral, true},
        {"a long string with a parameter", false, -1, 0, longLiteral + "%p1%d", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestTerminfo t = SampleTerminfo();
        t.wide = c.wide;
        if (c.index >= 0) t.numbers[c.index] = c.value;
        if (!c.cup.empty()) t.strings[CupIndex] = c.cup;
        if (!c.extra.empty()) t.extraStrings.push_back({"Xx", c.extra});
        TerminfoEntry entry;
        EXPECT_EQ(Parse(BuildTerminfo(t), entry), c.sound);
    }
}

TEST(TerminfoRead, DamagedEntriesAreNoEntry) {
    TestTerminfoLayout layout;
    const std::string sound = BuildTerminfo(SampleTerminfo(), &layout);
    ASSERT_GT(layout.extendedHeader, 0u);
    struct Case {
        const char* name;
        std::string bytes;
    };
    auto patched = [&](std::size_t at, int value) {
        std::string bytes = sound;
        PatchTerminfo16(bytes, at, value);
        return bytes;
    };
    const Case cases[] = {
        {"empty", ""},
        {"a header cut short", sound.substr(0, 11)},
        {"a magic of neither format", patched(0, 0433)},
        {"names past the end", patched(2, 0x7FFF)},
        {"booleans past the end", patched(4, 0x7FFF)},
        {"numbers past the end", patched(6, 0x7FFF)},
        {"string offsets past the end", patched(8, 0x7FFF)},
        {"a table past the end", patched(10, 0x7FFF)},
        {"a negative count", patched(6, 0x8000)},
        {"cut inside the table", sound.substr(0, layout.table + 3)},
        {"extended booleans past the end", patched(layout.extendedHeader, 0x7FFF)},
        {"extended numbers past the end", patched(layout.extendedHeader + 2, 0x7FFF)},
        {"extended strings past the end", patched(layout.extendedHeader + 4, 0x7FFF)},
        {"an extended table past the end", patched(layout.extendedHeader + 8, 0x7FFF)},
        {"a negative extended count", patched(layout.extendedHeader + 8, 0xFFFF)},
        {"cut inside the extended table", sound.substr(0, sound.size() - 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TerminfoEntry entry;
        entry.names = "left over";
        EXPECT_FALSE(Parse(c.bytes, entry));
        EXPECT_TRUE(entry.names.empty() && entry.strings.empty() && entry.extras.empty());
        EXPECT_EQ(TerminfoString(entry, "cup"), nullptr);
    }
    TerminfoEntry entry;
    EXPECT_FALSE(TerminfoParse(nullptr, 0, entry));
}

// Offsets that point outside their table, or at a string that does not end inside it, make
// that capability absent and leave the rest readable.
TEST(TerminfoRead, BadOffsetsMakeTheirCapabilityAbsent) {
    TestTerminfoLayout layout;
    const std::string sound = BuildTerminfo(SampleTerminfo(), &layout);
    const std::size_t cupOffset = layout.offsets + 2 * CupIndex;
    const std::size_t ssOffset = layout.extendedOffsets;  // Ss, the first extended string
    // The offsets of the two values, then of the names XT, AX, U8, Ss and Se.
    const std::size_t seName = layout.extendedOffsets + 2 * (2 + 4);
    const int standardTable =  // the header's last count
        static_cast<unsigned char>(sound[10]) | static_cast<unsigned char>(sound[11]) << 8;
    struct Case {
        const char* name;
        std::size_t at;
        int value;
        const char* gone;  // the capability that is then absent
        const char* kept;  // one that is still there
    };
    const Case cases[] = {
        {"cup's offset past the table", cupOffset, standardTable + 40, "cup", "sgr0"},
        {"cup's offset at the table's end", cupOffset, standardTable, "cup", "clear"},
        {"cup cancelled", cupOffset, -2, "cup", "setaf"},
        {"cup's offset negative", cupOffset, -300, "cup", "setaf"},
        {"Ss's offset past the extended table", ssOffset, 500, "Ss", "sgr0"},
        {"Se's name past the extended table", seName, 500, "Se", "Ss"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = sound;
        PatchTerminfo16(bytes, c.at, c.value);
        TerminfoEntry entry;
        ASSERT_TRUE(Parse(bytes, entry));
        EXPECT_EQ(TerminfoString(entry, c.gone), nullptr);
        EXPECT_NE(TerminfoString(entry, c.kept), nullptr);
    }

    // A table whose last string has no NUL: that string is absent, the one before it is not.
    TestTerminfo t;
    t.strings = {{ClearIndex, "c"}, {CupIndex, "m"}};
    std::string bytes = BuildTerminfo(t, &layout);
    bytes.back() = 'x';  // cup's NUL, the table's last byte
    TerminfoEntry entry;
    ASSERT_TRUE(Parse(bytes, entry));
    EXPECT_STREQ(TerminfoString(entry, "clear"), "c");
    EXPECT_EQ(TerminfoString(entry, "cup"), nullptr);
}

// The alignment bytes: an odd count of names and booleans, and of extended booleans, moves
// what follows by one; a few stray bytes after the standard part are no extended section.
TEST(TerminfoRead, OddCountsAndStrayBytes) {
    TestTerminfo t = SampleTerminfo();
    t.names = "odd";  // 4 bytes with the NUL; with 5 booleans (am..xenl) odd
    t.extraFlags = {{"XT", 1}};
    TerminfoEntry entry;
    ASSERT_TRUE(Parse(BuildTerminfo(t), entry));
    EXPECT_EQ(TerminfoNumber(entry, "cols"), 80);
    EXPECT_TRUE(TerminfoFlag(entry, "XT"));
    EXPECT_STREQ(TerminfoString(entry, "Ss"), "\033[%p1%d q");
    EXPECT_EQ(TerminfoNumber(entry, "U8"), 1);

    TestTerminfo plain = SampleTerminfo();
    plain.extraFlags.clear();
    plain.extraNumbers.clear();
    plain.extraStrings.clear();
    for (std::size_t stray = 1; stray < 10; ++stray) {
        SCOPED_TRACE(stray);
        std::string bytes = BuildTerminfo(plain) + std::string(stray, '\x7F');
        ASSERT_TRUE(Parse(bytes, entry));
        EXPECT_STREQ(TerminfoString(entry, "cup"), "\033[%i%p1%d;%p2%dH");
        EXPECT_TRUE(entry.extras.empty());
    }
}

// ---- The search ----------------------------------------------------------------------------

// The environment the search reads, kept and put back around each test.
class TerminfoSearch : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"TERMINFO", "HOME", "TERMINFO_DIRS"}) {
            const char* value = std::getenv(name);
            saved.push_back({name, value != nullptr ? value : "", value != nullptr});
            unsetenv(name);
        }
        realPath = TerminfoFind("xterm");
        if (!realPath.empty()) real = ReadHostFile(realPath);
    }
    void TearDown() override {
        for (const Saved& s : saved) {
            if (s.set) {
                setenv(s.name, s.value.c_str(), 1);
            } else {
                unsetenv(s.name);
            }
        }
    }

    // Puts the real entry at DIR/LEAF/NAME.
    std::string Place(const std::string& dir, const std::string& leaf, const std::string& name) {
        mkdir(dir.c_str(), 0755);
        mkdir((dir + "/" + leaf).c_str(), 0755);
        std::string path = dir + "/" + leaf + "/" + name;
        WriteHostFile(path, real);
        return path;
    }

    struct Saved {
        const char* name;   // the variable
        std::string value;  // its value as found
        bool set;           // whether it was set
    };
    std::vector<Saved> saved;
    std::string realPath;  // a real entry of the system directories
    std::string real;      // its bytes
    TempDir temp;
};

TEST_F(TerminfoSearch, TerminfoThenHomeThenTerminfoDirsThenTheSystem) {
    if (real.empty()) GTEST_SKIP() << "no xterm entry in the system directories";
    std::string own = temp / "own";
    std::string home = temp / "home";
    std::string first = temp / "first";
    std::string second = temp / "second";
    mkdir(home.c_str(), 0755);
    std::string inOwn = Place(own, "x", "xterm");
    std::string inHome = Place(home + "/.terminfo", "x", "xterm");
    std::string inFirst = Place(first, "x", "xterm");
    std::string inSecond = Place(second, "t", "tavo-second-only");
    setenv("TERMINFO", own.c_str(), 1);
    setenv("HOME", home.c_str(), 1);
    // An empty element stands for the system directories, searched there.
    setenv("TERMINFO_DIRS", (first + "::" + second).c_str(), 1);

    EXPECT_EQ(TerminfoFind("xterm"), inOwn);
    std::remove(inOwn.c_str());
    EXPECT_EQ(TerminfoFind("xterm"), inHome);
    std::remove(inHome.c_str());
    EXPECT_EQ(TerminfoFind("xterm"), inFirst);
    std::remove(inFirst.c_str());
    EXPECT_EQ(TerminfoFind("xterm"), realPath)
        << "the empty element: the system's, before " << second;
    Place(second, "x", "xterm");
    EXPECT_EQ(TerminfoFind("xterm"), realPath);
    EXPECT_EQ(TerminfoFind("tavo-second-only"), inSecond);
    TerminfoEntry entry;
    EXPECT_TRUE(TerminfoLoad("tavo-second-only", entry));
    EXPECT_NE(TerminfoString(entry, "cup"), nullptr);
}

TEST_F(TerminfoSearch, TheHexadecimalDirectoryAndDamagedFilesPassedOver) {
    if (real.empty()) GTEST_SKIP() << "no xterm entry in the system directories";
    std::string own = temp / "own";
    std::string other = temp / "other";
    std::string inHex = Place(own, "74", "tavo-x");  // 't' is 0x74
    setenv("TERMINFO", own.c_str(), 1);
    EXPECT_EQ(TerminfoFind("tavo-x"), inHex);
    std::string inLetter = Place(own, "t", "tavo-x");
    EXPECT_EQ(TerminfoFind("tavo-x"), inLetter) << "the letter before its hexadecimal form";

    // A damaged file is passed over for the next directory's.
    WriteHostFile(inLetter, real.substr(0, 20));
    WriteHostFile(inHex, "not an entry");
    std::string inOther = Place(other, "t", "tavo-x");
    setenv("TERMINFO_DIRS", other.c_str(), 1);
    EXPECT_EQ(TerminfoFind("tavo-x"), inOther);
    unsetenv("TERMINFO_DIRS");
    TerminfoEntry entry;
    EXPECT_FALSE(TerminfoLoad("tavo-x", entry));
    EXPECT_TRUE(entry.names.empty());
}

// A FIFO in an entry's place is passed over at once for the next directory's entry, never
// waited on for a writer. The alarm ends the test, failing, should the search wait after all.
TEST_F(TerminfoSearch, AFifoInAnEntrysPlaceIsPassedOverWithoutWaiting) {
    if (real.empty()) GTEST_SKIP() << "no xterm entry in the system directories";
    std::string own = temp / "own";
    std::string other = temp / "other";
    mkdir(own.c_str(), 0755);
    mkdir((own + "/t").c_str(), 0755);
    ASSERT_EQ(mkfifo((own + "/t/tavo-f").c_str(), 0644), 0);
    std::string inOther = Place(other, "t", "tavo-f");
    setenv("TERMINFO", own.c_str(), 1);
    setenv("TERMINFO_DIRS", other.c_str(), 1);
    alarm(10);
    std::string found = TerminfoFind("tavo-f");
    alarm(0);
    EXPECT_EQ(found, inOther);
}

TEST_F(TerminfoSearch, NamesThatCannotBeAFilesAreRefused) {
    if (real.empty()) GTEST_SKIP() << "no xterm entry in the system directories";
    std::string own = temp / "own";
    Place(own, "x", "xterm");
    Place(own + "/x", "x", "xterm");  // own/x/x/xterm, which "x/xterm" would reach
    setenv("TERMINFO", own.c_str(), 1);
    for (const char* name : {"", ".", "..", "x/xterm", "../own/x/xterm", "/xterm"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(TerminfoFind(name), "");
        TerminfoEntry entry;
        EXPECT_FALSE(TerminfoLoad(name, entry));
    }
    EXPECT_EQ(TerminfoFind(nullptr), "");
}

}  // namespace
