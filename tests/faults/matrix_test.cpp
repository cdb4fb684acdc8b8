// The bad-input matrix: installers built from damaged archives, each run end to end in tmux.
// Every row names the boxes the installer must show (each answered with Enter, as is the line
// the console reads after "Could not open"), whether the run ends in "Installation complete.",
// and the files it must leave. Every run must end with exit code 0, give the terminal back,
// keep the files installed before the damage intact and write nothing outside the destination.
//
// Most archives hold FIRST.TXT (stored) and then SECOND.TXT (shrunk), so the damage comes after
// a member that is installed whole.
#include "tests/faults/matrix.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/faults/session.h"
#include "tests/support/archivebuild.h"
#include "tests/support/codestream.h"
#include "tests/support/fresh.h"

namespace {

const std::string FirstText = "installed before the damage";
const std::string SecondText = "ABABABA";
constexpr const char* HeaderStop = "invalid local file header in";  // the path follows, wrapped
constexpr const char* LongNameStop = "Filename of compressed file exceeds 255 characters!";
constexpr const char* LongExtraStop = "Extra field of compressed file exceeds 255 characters!";
constexpr const char* CrcWarning = "fails CRC check!";

TestMember First() {
    return StoredMember("FIRST.TXT", FirstText);
}
TestMember Second() {
    return ShrunkMember("SECOND.TXT", PackCodes9({65, 66, 257, 259}), SecondText);
}

// The two members' archive and where its records lie.
struct Layout {
    std::string archive;  // FIRST.TXT, SECOND.TXT, the central directory and the end record
    std::size_t second;   // SECOND.TXT's local header
    std::size_t central;  // the central directory
};

Layout TwoMembers() {
    Layout layout;
    layout.archive = BuildArchive({First(), Second()});
    layout.second = LocalRecord(First()).size();
    layout.central = layout.second + LocalRecord(Second()).size();
    return layout;
}

// FIRST.TXT, then a member made from SECOND.TXT by `damage`, then the central directory.
template <typename Damage>
std::string WithDamagedSecond(Damage damage) {
    TestMember second = Second();
    damage(second);
    return BuildArchive({First(), second});
}

// A shrunk member of those codes (with their widths) behind FIRST.TXT, whose data expands to
// `expanded` as far as it is decoded.
std::string WithShrunkSecond(const std::string& codes, const std::string& expanded) {
    return BuildArchive({First(), ShrunkMember("SECOND.TXT", codes, expanded)});
}

// The codes that widen the codes from 9 to 14 bits: four escapes 256 then 1, and one more.
std::string WidenedTo14(unsigned code) {
    CodeStream stream;
    PutCode(stream, 65, 9);
    for (int width = 9; width < 14; ++width) {
        PutCode(stream, 256, width);
        PutCode(stream, 1, width);
    }
    PutCode(stream, code, 14);
    return FinishCodes(stream);
}

}  // namespace

std::vector<MatrixRow> MatrixRows() {
    Layout two = TwoMembers();
    const std::string& full = two.archive;
    std::map<std::string, std::string> firstOnly = {{"FIRST.TXT", FirstText}};
    std::map<std::string, std::string> both = {{"FIRST.TXT", FirstText},
                                               {"SECOND.TXT", SecondText}};
    std::string longName(255, 'N');
    std::uint32_t beyond = 100000;

    std::vector<MatrixRow> rows = {
        // Cuts at every record boundary, inside a header, a name and data.
        {"InstallerOfExactlyPayloadOffsetBytes", "", {}, true, {}},
        {"CutInsideTheFirstSignature", full.substr(0, 2), {HeaderStop}, false, {}},
        {"CutInsideTheFirstHeader", full.substr(0, 20), {LongNameStop}, false, {}},
        // A cut inside a member's name or data leaves its data running past the end of the
        // file: the cut archive's stop, before anything of that member is written.
        {"CutAfterTheFirstHeader", full.substr(0, 30), {HeaderStop}, false, {}},
        {"CutInsideTheFirstName", full.substr(0, 34), {HeaderStop}, false, {}},
        {"CutInsideTheFirstData", full.substr(0, 50), {HeaderStop}, false, {}},
        {"CutAtTheSecondHeader", full.substr(0, two.second), {HeaderStop}, false, firstOnly},
        {"CutInsideTheSecondHeader",
         full.substr(0, two.second + 10),
         {LongNameStop},
         false,
         firstOnly},
        {"CutInsideTheSecondName", full.substr(0, two.second + 34), {HeaderStop}, false, firstOnly},
        // Two bytes of codes: the first code whole, the second cut.
        {"CutInsideTheSecondData", full.substr(0, two.second + 42), {HeaderStop}, false, firstOnly},
        {"CutAtTheCentralDirectory", full.substr(0, two.central), {HeaderStop}, false, both},
        {"CutInsideTheCentralDirectory", full.substr(0, two.central + 10), {}, true, both},
        {"CutInsideTheEndRecord", full.substr(0, full.size() - 5), {}, true, both},

        // Wrong signatures: a damaged one, and an ordinary ZIP's.
        {"WrongSignatureOfTheSecondMember",
         WithDamagedSecond([](TestMember& m) { m.signature = std::string("QX\x03\x04", 4); }),
         {HeaderStop},
         false,
         firstOnly},
        {"AZipArchiveInsteadOfOurs", "PK" + full.substr(2), {HeaderStop}, false, {}},

        // Name and extra field lengths at and beyond their limit.
        {"NameOf255Bytes",
         BuildArchive({First(), StoredMember(longName, "long name")}),
         {},
         true,
         {{"FIRST.TXT", FirstText}, {longName, "long name"}}},
        {"NameOf256Bytes",
         WithDamagedSecond([](TestMember& m) { m.name = std::string(256, 'N'); }),
         {LongNameStop},
         false,
         firstOnly},
        {"ExtraFieldOf255Bytes",
         WithDamagedSecond([](TestMember& m) { m.extra = std::string(255, 'X'); }),
         {},
         true,
         both},
        {"ExtraFieldOf256Bytes",
         WithDamagedSecond([](TestMember& m) { m.extra = std::string(256, 'X'); }),
         {LongExtraStop},
         false,
         firstOnly},

        // CompressedSize beyond the end of the file, and with its top bit set.
        {"CompressedSizeBeyondTheEnd",
         LocalRecords({First(),
                       [&] {
                           TestMember m = StoredMember("SECOND.TXT", "stored");
                           m.compressedSize = beyond;
                           return m;
                       }()}),
         {HeaderStop},
         false,
         firstOnly},
        {"CompressedSizeWithItsTopBitSet",
         WithDamagedSecond([](TestMember& m) { m.compressedSize = 0x80000010u; }),
         {"Invalid compressed size encountered!"},
         false,
         firstOnly},

        // Methods, CRCs and the decoder's damaged streams.
        {"Method8",
         WithDamagedSecond([](TestMember& m) { m.method = 8; }),
         {"Unknown compression method used on: "},
         true,
         firstOnly},
        {"CrcMismatch",
         WithDamagedSecond([](TestMember& m) { m.crc = 0x12345678; }),
         {CrcWarning},
         true,
         both},
        {"CodeAbove8191",
         WithShrunkSecond(WidenedTo14(9000), "A"),
         {"Invalid code encountered!"},
         false,
         {{"FIRST.TXT", FirstText}, {"SECOND.TXT", ""}}},
        {"Code256FollowedBy3",
         WithShrunkSecond(PackCodes9({65, 256, 3, 66}), "AB"),
         {"Encountered code 256 not followed by 1 or 2!"},
         true,
         {{"FIRST.TXT", FirstText}, {"SECOND.TXT", "AB"}}},
        // 258 arrives undefined and is decoded as AA; 257 is AA too, and makes 258 its own
        // prefix: decoding 258 again never reaches a literal.
        {"AChainThatLoops",
         WithShrunkSecond(PackCodes9({65, 258, 257, 258}), "AAAAA"),
         {"Stack Overflow!"},
         false,
         {{"FIRST.TXT", FirstText}, {"SECOND.TXT", "AAAAA"}}},

        // No members at all: the central directory's mark first ends the walk at once; an
        // archive of nothing but its end record, as other tools write it, is no archive here.
        {"NoMembersBeforeTheCentralDirectory",
         BuildArchive({}).replace(0, 4, "QV\x01\x02", 4),
         {},
         true,
         {}},
        {"AnEmptyArchive", BuildArchive({}), {HeaderStop}, false, {}},

        // Names that try to leave the destination: each refused, the next member installed.
        {"NamesThatTryToLeaveTheDestination",
         BuildArchive({First(), StoredMember("..\\UP.TXT", "up"),
                       StoredMember("\\ROOT.TXT", "root"), StoredMember("C:DRIVE.TXT", "drive"),
                       StoredMember("SUB/../../AROUND.TXT", "around"),
                       StoredMember("LAST.TXT", "last")}),
         {"Could not open ..\\UP.TXT!!", "Could not open \\ROOT.TXT!!",
          "Could not open C:DRIVE.TXT!!", "Could not open SUB\\..\\..\\AROUND.TXT!!"},
         true,
         {{"FIRST.TXT", FirstText}, {"LAST.TXT", "last"}}},
    };
    return rows;
}

// Names a row in the test's messages.
void PrintTo(const MatrixRow& row, std::ostream* out) {
    *out << row.name;
}

namespace {

class BadInput : public ::testing::TestWithParam<MatrixRow> {};

TEST_P(BadInput, ShowsItsMessagesAndKeepsWhatWasInstalled) {
    const MatrixRow& row = GetParam();
    TempDir work;
    TempDir outside;  // drive C: is one level below, so an escape shows
    std::string drive = outside / "C";
    ASSERT_TRUE(std::filesystem::create_directory(drive));
    std::string setup = work / "setup";
    MakeInstaller(setup, row.archive);

    TmuxPane pane(Quoted(setup), InstallerOptions(drive));
    ASSERT_TRUE(pane.Started());
    ASSERT_TRUE(StartInstallation(pane, "RA", true));
    for (const std::string& box : row.boxes) {
        ASSERT_TRUE(pane.WaitForText(box)) << "no \"" << box << "\"\n" << pane.Dump();
        pane.SendKeys({"Enter"});
    }
    if (row.completes) {
        ASSERT_TRUE(pane.WaitForText(CompleteText)) << pane.Dump();
        pane.SendKeys({"Enter"});
    }
    EXPECT_EQ(pane.WaitForExit(), 0) << pane.Dump();
    ExpectTerminalGivenBack(pane);

    std::vector<std::string> expected;
    for (const auto& [name, contents] : row.files) {
        expected.push_back("C/RA/" + name);
        EXPECT_EQ(ReadHostFile(drive + "/RA/" + name), contents) << name;
    }
    EXPECT_EQ(FilesBelow(outside.path), expected) << "what the drive and its parent hold";
}

INSTANTIATE_TEST_SUITE_P(Matrix, BadInput, ::testing::ValuesIn(MatrixRows()),
                         [](const ::testing::TestParamInfo<MatrixRow>& info) {
                             return info.param.name;
                         });

}  // namespace
