// Wildcard name matching: the mask and member-name table, the base name and extension split,
// and WildMatch on its own with stars and question marks on either side.
#include "decode/wildcard.h"

#include <cstdlib>
#include <string>

#include "tests/support/fresh.h"

FRESH_TEST(MatchesMask, TheTableOfMasksAndNames) {
    TempDir drive;
    setenv("SFX_DRIVE_C", drive.path.c_str(), 1);
    struct Case {
        const char* mask;
        const char* name;
        bool match;
    };
    const Case cases[] = {
        {"*.*", "NOTES.TXT", true},
        {"*.*", "NOTES", true},     // the extension * matches an empty one
        {"*", "NOTES.TXT", false},  // no dot: an empty extension
        {"*", "NOTES", true},
        {"*.", "NOTES", true},
        {"*.TXT", "notes.txt", true},  // no regard to case
        {"F?O.*", "FOO.DOC", true},
        {"F?O.*", "FO.DOC", false},  // ? needs exactly one character
        {"FOO.DO?", "FOO.DO", false},
        {"A*B.*", "AB.X", true},  // * may stand for nothing
        {"N*S.T?T", "NOTS.TXT", true},
        {"SUB\\*.DOC", "OTHER\\A.DOC", true},      // directories play no part
        {"ABCDEFGHIJ.*", "ABCDEFGHXY.TXT", true},  // base names cut to 8
        {"*.TXTX", "A.TXT", true},                 // extensions cut to 3
        {"*.C", "A.B.C", false},                   // the extension starts at the first dot: B.C
        {"*.B*", "A.B.C", true},
        {"?*.*", ".PROFILE", false},  // empty base name
        {"*.*", ".PROFILE", true},
        {"*.TXT", "DOCS\\README.TXT", true},
        {"*.TXT", "README.DOC", false},
        {"README.*", "readme", true},
        {"SUB\\", "OTHER\\", true},  // a final "\": empty name and extension on both sides
        {"SUB\\", "A.TXT", false},
        {"*.*", "DOCS\\", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MatchesMask(c.mask, c.name), c.match) << c.mask << " against " << c.name;
    }
}

TEST(NameAndExtension, TakeTheLastComponentSplitAtItsFirstDot) {
    struct Case {
        const char* path;
        const char* name;
        const char* ext;
    };
    const Case cases[] = {
        {"C:\\DIR\\NOTES.TXT", "NOTES", "TXT"},
        {"C:\\A.B.C", "A", "B.C"},
        {"C:\\LONGFILENAME.TEXT", "LONGFILE", "TEX"},
        {"C:\\DIR\\", "", ""},
        {"C:\\.PROFILE", "", "PRO"},
        {"C:NAME", "NAME", ""},
        {"C:\\DIR.X\\FILE", "FILE", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NamePart(c.path), c.name) << c.path;
        EXPECT_EQ(ExtPart(c.path), c.ext) << c.path;
    }
}

TEST(WildMatch, StarsAndQuestionMarksOnEitherSide) {
    struct Case {
        const char* first;
        const char* second;
        bool match;
    };
    const Case cases[] = {
        {"", "", true},
        {"", "*", true},
        {"**", "", true},
        {"", "?", false},
        {"", "*A", false},
        {"*A", "", false},
        {"*", "ANY", true},
        {"ANY", "*", true},
        {"A*", "A", true},
        {"A*B", "AB", true},
        {"A*B", "AXYB", true},
        {"A*B", "AXY", false},
        {"?", "*", true},
        {"A?C", "A*", false},  // the same   {"A?C", "ABCD", false}, {"abc", "ABC", true},
        {"*X*", "AXB", true},
        {"*X*", "AB", false},
        {"A*C*E", "ABCDE", true},
        {"A*C*E", "ABCDF", false},
        {"*BC", "ABCBC", true},
        {"\x82", "\x90", false},
        {"F?O", "F*", false},  // the ? takes the star itself, leaving the O unmatched
        // Many stars: the same pairs of tails are reached along very many routes.
        {"*A*A*A*A*A*A*A*A*A*A*A*A*A*A*A*A*A*A*A*A*B",
         "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA", false},
        {"*A*A*A*A*A*A*A*A*A*A*A*A*A*A*A*A*A*A*A*A*B",
         "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAB", true},
        {"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAB",
         "*A*A*A*A*A*A*A*A*A*A*A*A*A*A*A*A*A*A*A*A*B", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WildMatch(c.first, c.second), c.match) << c.first << " / " << c.second;
    }
}
