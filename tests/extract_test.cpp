// Member extraction end to end: archives built by the test, extracted by ExtractPayload onto
// drive C:, with keys scripted for the boxes a run opens. Files are checked byte for byte and
// for their stamp; the screen is read back where a key was read and after the run.
#include "payload/extract.h"

#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "installer/config.h"
#include "installer/exithandler.h"
#include "installer/progress.h"
#include "payload/archive.h"
#include "payload/pass.h"
#include "payload/stream.h"
#include "payload/unixmode.h"
#include "platform/console.h"
#include "platform/headless.h"
#include "screen/direct.h"
#include "screen/keyboard.h"
#include "tests/support/archivebuild.h"
#include "tests/support/codestream.h"
#include "tests/support/extractrun.h"
#include "tests/support/fresh.h"

namespace {

// Bytes that differ from one position to the next and from one member to the next.
std::string Pattern(std::size_t size, unsigned seed) {
    std::string bytes(size, '\0');
    std::uint32_t x = seed * 2654435761u + 1;
    for (char& b : bytes) {
        x = x * 1103515245u + 12345u;
        b = static_cast<char>(x >> 24);
    }
    return bytes;
}

std::string Hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%08Xh", value);
    return text;
}

// The 50 cells of a bar field showing `percent`.
std::string BarPicture(int percent) {
    std::string bar(static_cast<std::size_t>(percent / 2), static_cast<char>(219));
    if (percent % 2 != 0) bar += static_cast<char>(221);
    return bar + std::string(50 - bar.size(), ' ');
}

// A percentage computed as a plain ratio, rounded to the nearest whole number.
int Percent(double part, double total) {
    return static_cast<int>(std::lround(100.0 * part / total));
}

// The 50 cells of a field (columns 26..75) of a row of a screen read at a key.
std::string Field(const std::vector<std::string>& screen, int row) {
    return screen[static_cast<std::size_t>(row - 1)].substr(25, 50);
}

std::string ActionPicture(const std::string& text) {
    return (text + std::string(50, ' ')).substr(0, 50);
}

// Every entry below a host directory, as relative paths.
void ListTree(const std::string& root, const std::string& prefix, std::set<std::string>& out) {
    DIR* dir = opendir(root.c_str());
    if (dir == nullptr) return;
    while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        out.insert(prefix + name);
        ListTree(root + "/" + name, prefix + name + "/", out);
    }
    closedir(dir);
}

std::set<std::string> DriveTree() {
    std::set<std::string> entries;
    ListTree(DriveC(), "", entries);
    return entries;
}

}  // namespace

FRESH_TEST(Extract, StoredMembersAroundTheBlockSizeComeOutExactAndStamped) {
    PrepareExtraction();
    struct Sized {
        const char* name;
        std::size_t size;
        std::uint16_t date;
        std::uint16_t time;
    };
    // Different stamps per member: each file carries its own member's.
    const Sized sizes[] = {{"EMPTY.DAT", 0, 0x2021, 0x0000},      // 1996-01-01 00:00:00
                           {"ONE.DAT", 1, 0x4B2C, 0x973C},        // 2017-09-12 18:57:56
                           {"BLOCK.DAT", 16384, 0x3A5C, 0xBF7D},  // 2009-02-28 23:59:58
                           {"BLOCK1.DAT", 16385, 0x5821, 0x6000},
                           {"LARGE.DAT", 50000, 0x4B2C, 0x0001},
                           // 2009-02-31 cannot be stamped; the file is installed all the same.
                           {"BADDATE.DAT", 20, 0x3A5F, 0x0000}};
    std::vector<TestMember> members;
    unsigned seed = 1;
    for (const Sized& s : sizes) {
        TestMember m = StoredMember(s.name, Pattern(s.size, seed++));
        m.fileDate = s.date;
        m.fileTime = s.time;
        members.push_back(m);
    }
    UseArchive(BuildArchive(members), 777);
    ExtractionOutcome outcome = RunExtraction();
    EXPECT_TRUE(outcome.returned);
    EXPECT_TRUE(HeadlessScreensAtKeys().empty()) << "no box may ask for a key";
    EXPECT_FALSE(InstallAborted);
    for (std::size_t i = 0; i < members.size(); ++i) {
        std::string host = OnDriveC(members[i].name);
        EXPECT_TRUE(ReadHostFile(host) == members[i].data) << members[i].name;
        if (members[i].name != "BADDATE.DAT") {
            EXPECT_EQ(ModTime(host), StampTime(members[i].fileDate, members[i].fileTime))
                << members[i].name;
        }
    }
}

FRESH_TEST(Extract, TheHistoricFixtureGivesTwoIdenticalFilesWithoutWarning) {
    PrepareExtraction();
    Request.ArchivePath = TestDataDir() + "/historic-shrunk.qv";
    Request.ArchiveOffset = 0;
    ExtractionOutcome outcome = RunExtraction();
    EXPECT_TRUE(outcome.returned);
    EXPECT_TRUE(HeadlessScreensAtKeys().empty()) << "no CRC warning may be shown";
    std::string stored = ReadHostFile(OnDriveC("$00store.tmp"));
    std::string shrunk = ReadHostFile(OnDriveC("$05PK090.TMP"));
    EXPECT_EQ(stored.size(), 81682u);
    EXPECT_TRUE(stored == shrunk) << "the two members differ";
    EXPECT_EQ(ReferenceCrc32(shrunk), 0x840FF735u);
    EXPECT_EQ(ModTime(OnDriveC("$05PK090.TMP")), StampTime(0x4B2C, 0x973C));
    // A shrunk member always ends with the full file bar.
    EXPECT_EQ(GridRow(22).substr(25, 50), BarPicture(100));
}

FRESH_TEST(Extract, ACrcMismatchWarnsKeepsTheFileAndGoesOn) {
    PrepareExtraction();
    Request.DestDir = "C:\\";
    TestMember bad = StoredMember("HELLO.TXT", "hello, world");
    bad.crc = 0x12345678;
    TestMember next = StoredMember("NEXT.TXT", "next");
    UseArchive(BuildArchive({bad, next}));
    HeadlessPushKey(13);
    // What the file holds while the warning waits for its key: a closed terminal there must not
    // leave it short or unstamped.
    static std::string heldAtBox;
    static std::time_t stampAtBox;
    IdleHook = [] {
        if (!heldAtBox.empty()) return;
        heldAtBox = ReadHostFile(OnDriveC("HELLO.TXT"));
        stampAtBox = ModTime(OnDriveC("HELLO.TXT"));
    };
    ExtractionOutcome outcome = RunExtraction();
    EXPECT_TRUE(outcome.returned);
    EXPECT_EQ(heldAtBox, "hello, world");
    EXPECT_EQ(stampAtBox, StampTime(bad.fileDate, bad.fileTime));
    ASSERT_EQ(HeadlessScreensAtKeys().size(), 1u);
    EXPECT_EQ(BoxLinesAtKey(0),
              BoxLines("WARNING: File C:\\HELLO.TXT", "fails CRC check!", "Stored CRC = 12345678h",
                       " Calculated CRC = " + Hex(ReferenceCrc32("hello, world")),
                       "Press any key to continue installation."));
    EXPECT_EQ(ReadHostFile(OnDriveC("HELLO.TXT")), "hello, world");
    EXPECT_EQ(ReadHostFile(OnDriveC("NEXT.TXT")), "next");
    EXPECT_FALSE(InstallAborted);
}

FRESH_TEST(Extract, MasksPassOverMembersWithoutAFileOrAMovingBar) {
    PrepareExtraction();
    Request.FileMasks[1] = "*.TXT";
    TestMember skipped = StoredMember("SKIP.DOC", Pattern(5000, 7));
    TestMember wanted = StoredMember("sub/want.txt", "wanted");
    UseArchive(BuildArchive({skipped, wanted}));
    ExtractionOutcome outcome = RunExtraction();
    EXPECT_TRUE(outcome.returned);
    EXPECT_EQ(DriveTree(), (std::set<std::string>{"sub", "sub/want.txt"}));
    EXPECT_EQ(ReadHostFile(OnDriveC("sub/want.txt")), "wanted");
    // Only the wanted member's bytes count towards the overall bar.
    EXPECT_EQ(Stream.OverallRead, 6);
}

FRESH_TEST(Extract, AnUnknownMethodIsReportedAndLeavesTheDiskAlone) {
    PrepareExtraction();
    WriteHostFile(OnDriveC("OLD.TXT"), "original");
    TestMember next = StoredMember("NEXT.TXT", "next");
    TestMember odd = StoredMember("OLD.TXT", "deflated?");
    odd.method = 8;
    UseArchive(BuildArchive({next, odd}));
    HeadlessPushKey(0, 72);  // an extended key answers the box too
    ExtractionOutcome outcome = RunExtraction();
    EXPECT_TRUE(outcome.returned);
    ASSERT_EQ(HeadlessScreensAtKeys().size(), 1u) << "one box, and no CRC warning after it";
    EXPECT_EQ(BoxLinesAtKey(0), BoxLines("Unknown compression method used on: ", "", "OLD.TXT", "",
                                         "Skipping file... Press Any Key to Continue.."));
    EXPECT_EQ(GridRow(19).substr(25, 50), ActionPicture("Installing: OLD.TXT"));
    EXPECT_EQ(ReadHostFile(OnDriveC("OLD.TXT")), "original");
    EXPECT_EQ(ReadHostFile(OnDriveC("NEXT.TXT")), "next");
    EXPECT_FALSE(InstallAborted);
}

FRESH_TEST(Extract, AnOutputThatCannotBeCreatedIsReportedAndSkipped) {
    PrepareExtraction();
    ASSERT_EQ(mkdir(OnDriveC("BUSY.TXT").c_str(), 0755), 0);
    TestMember busy = StoredMember("BUSY.TXT", Pattern(300, 3));
    TestMember next = StoredMember("NEXT.TXT", "next");
    UseArchive(BuildArchive({busy, next}));
    HeadlessPushText("ok\r");  // the line read at the console
    ExtractionOutcome outcome = RunExtraction();
    EXPECT_TRUE(outcome.returned);
    ASSERT_EQ(HeadlessScreensAtKeys().size(), 3u);
    EXPECT_EQ(Field(HeadlessScreensAtKeys()[0], 19),
              ActionPicture("Could not open BUSY.TXT!!   Press ENTER.. "));
    EXPECT_TRUE(HostIsDir(OnDriveC("BUSY.TXT")));
    EXPECT_EQ(ReadHostFile(OnDriveC("NEXT.TXT")), "next");
    EXPECT_FALSE(InstallAborted);
}

// Names that would leave the destination, that hold a wildcard (which no mask matches as a
// name), or whose last component names no file are refused on the action line, never created
// and never passed over in silence.
FRESH_TEST(Extract, NamesTheInstallerWillNotPlaceAreNeverCreated) {
    PrepareExtraction();
    ASSERT_EQ(mkdir(OnDriveC("DEST").c_str(), 0755), 0);
    Request.DestDir = "C:\\DEST\\";
    struct NameCase {
        std::string stored;  // as in the archive
        std::string shown;   // after "/" has become "\"
    };
    const NameCase unsafe[] = {
        {"\\ROOT.TXT", "\\ROOT.TXT"},
        {"/ROOT.TXT", "\\ROOT.TXT"},
        {"C:ROOT.TXT", "C:ROOT.TXT"},
        {"C:\\ROOT.TXT", "C:\\ROOT.TXT"},
        {"SUB\\A:B", "SUB\\A:B"},
        {"..\\ROOT.TXT", "..\\ROOT.TXT"},
        {"SUB/../../ROOT.TXT", "SUB\\..\\..\\ROOT.TXT"},
        {"..", ".."},
        {"?NOTES.TXT", "?NOTES.TXT"},
        {"A.?B", "A.?B"},
        {"SUB/?Y.DAT", "SUB\\?Y.DAT"},
        {"*.*", "*.*"},
        {"SUB/.", "SUB\\."},
        {"SUB/...", "SUB\\..."},
        {"SUB/", "SUB\\"},
        {".", "."},
    };
    for (const NameCase& c : unsafe) {
        TestMember evil = StoredMember(c.stored, "outside");
        TestMember next = StoredMember("NEXT.TXT", c.stored);
        UseArchive(BuildArchive({evil, next}));
        HeadlessPushKey(13);
        std::size_t keysBefore = HeadlessScreensAtKeys().size();
        ExtractionOutcome outcome = RunExtraction();
        EXPECT_TRUE(outcome.returned) << c.stored;
        ASSERT_EQ(HeadlessScreensAtKeys().size(), keysBefore + 1) << c.stored;
        EXPECT_EQ(Field(HeadlessScreensAtKeys()[keysBefore], 19),
                  ActionPicture("Could not open " + c.shown + "!!   Press ENTER.. "))
            << c.stored;
        EXPECT_EQ(DriveTree(), (std::set<std::string>{"DEST", "DEST/NEXT.TXT"})) << c.stored;
        EXPECT_EQ(ReadHostFile(OnDriveC("DEST/NEXT.TXT")), c.stored);
    }
    // Dots inside a component are only part of a name.
    TestMember dotted = StoredMember("A..B.TXT", "inside");
    UseArchive(BuildArchive({dotted}));
    EXPECT_TRUE(RunExtraction().returned);
    EXPECT_EQ(ReadHostFile(OnDriveC("DEST/A..B.TXT")), "inside");
}

FRESH_TEST(Extract, MissingDirectoriesOfAMemberAreMadeFirst) {
    PrepareExtraction();
    TestMember deep = StoredMember("A/B/C.TXT", "deep");
    UseArchive(BuildArchive({deep}));
    EXPECT_TRUE(RunExtraction().returned);
    EXPECT_EQ(ReadHostFile(OnDriveC("A/B/C.TXT")), "deep");
}

FRESH_TEST(Extract, ADirectoryThatCannotBeMadeStopsTheInstallation) {
    PrepareExtraction();
    WriteHostFile(OnDriveC("FILE"), "in the way");
    TestMember blocked = StoredMember("FILE\\SUB.TXT", "never");
    UseArchive(BuildArchive({blocked}));
    HeadlessPushKey(13);
    ExtractionOutcome outcome = RunExtraction(true);
    ExpectStoppedWithBox(outcome, 0,
                         BoxLines("Unable to create:", "", "C:\\FILE", "",
                                  "Aborting installation process... Press ANY Key"));
    EXPECT_EQ(ReadHostFile(OnDriveC("FILE")), "in the way");
}

// A write that fails ends the run with the error box, whether it is the member's end that
// writes the gathered blocks or the gather area's filling (the sink's own test holds those
// moments): a full disk is seen up to GatherBytes after the block it cuts short.
FRESH_TEST(Extract, AWriteThatFailsEndsTheRunWithTheErrorBox) {
    PrepareExtraction();
    // Members whose failing write is at their end, at the area's filling, and both at once.
    const std::size_t sizes[] = {40000, 600 * 1024, GatherBytes};
    std::signal(SIGXFSZ, SIG_IGN);
    for (std::size_t size : sizes) {
        SCOPED_TRACE(size);
        UseArchive(BuildArchive({StoredMember("BIG.DAT", Pattern(size, 8))}));
        // A full disk, as a file size limit of fewer bytes than any of the writes.
        rlimit limit{10000, RLIM_INFINITY};
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
        HeadlessPushKey(13);
        const std::size_t keysBefore = HeadlessScreensAtKeys().size();
        ExtractionOutcome outcome = RunExtraction(true);
        limit.rlim_cur = RLIM_INFINITY;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
        EXPECT_FALSE(outcome.returned);
        EXPECT_EQ(outcome.exitCode, 0);
        ASSERT_EQ(HeadlessScreensAtKeys().size(), keysBefore + 1);
        EXPECT_EQ(BoxLinesAtKey(keysBefore),
                  BoxLines("Installation ERROR!!", "", "Disk write error.", "",
                           "Press any key to abort.."));
        // The member never took its name: no part of it is left (nor anything of another name).
        EXPECT_FALSE(HostExists(OnDriveC("BIG.DAT")));
        EXPECT_TRUE(std::filesystem::is_empty(DriveC()));
    }
}

// Data that runs past the end of the file, cut or claimed: the cut archive's stop before the
// member's file is made, however far the size reaches.
namespace {
void ExpectDataPastTheEndStops(std::uint32_t size) {
    PrepareExtraction();
    TestMember cut = StoredMember("CUT.DAT", Pattern(30, 9));
    cut.compressedSize = size;
    UseArchive(LocalRecord(StoredMember("GOOD.TXT", "good")) + LocalRecord(cut));
    HeadlessPushKey(13);
    ExtractionOutcome outcome = RunExtraction(true);
    ExpectStoppedWithBox(outcome, 0,
                         BoxLines("", "Missing or invalid local file header in " + ArchiveFile(),
                                  "", "", "...Press Any Key to Exit..."));
    EXPECT_EQ(ReadHostFile(OnDriveC("GOOD.TXT")), "good");
    EXPECT_FALSE(HostExists(OnDriveC("CUT.DAT")));
}
}  // namespace

FRESH_TEST(Extract, AMemberCutByOneByteStopsAsACutArchive) {
    ExpectDataPastTheEndStops(31);
}

FRESH_TEST(Extract, AMemberClaiming2GiBStopsAsACutArchive) {
    ExpectDataPastTheEndStops(0x7FFFFFF0u);
}

FRESH_TEST(Extract, ACompressedSizeOf2To31OrMoreStopsTheInstallation) {
    PrepareExtraction();
    TestMember huge = StoredMember("HUGE.DAT", "x");
    huge.compressedSize = 0x80000000u;
    UseArchive(BuildArchive({huge}));
    HeadlessPushKey(13);
    ExtractionOutcome outcome = RunExtraction(true);
    ExpectStoppedWithBox(outcome, 0,
                         BoxLines("", "Invalid compressed size encountered!", "", "",
                                  "...Press Any Key to Exit..."));
    EXPECT_FALSE(HostExists(OnDriveC("HUGE.DAT")));
}

FRESH_TEST(Extract, AnArchiveWithNoMembersInstallsNothingQuietly) {
    PrepareExtraction();
    TestMember listed = StoredMember("GONE.TXT", "gone");
    UseArchive(CentralRecord(listed, 0) + EndRecord(1, 46 + 8, 0));
    ExtractionOutcome outcome = RunExtraction();
    EXPECT_TRUE(outcome.returned);
    EXPECT_TRUE(HeadlessScreensAtKeys().empty());
    EXPECT_TRUE(DriveTree().empty());
}

FRESH_TEST(Extract, TheBarsShowTheLastTenByteUpdate) {
    PrepareExtraction();
    // The first record ends 54 bytes before the end of the first input block, so the second
    // member's data (from 16370 on) crosses into the next block. Its last bar update comes at
    // 10 bytes left: 23 of its 33 bytes, and 16291 + 24 member bytes overall.
    TestMember first = StoredMember("FIRST.DAT", Pattern(16330 - 30 - 9, 4));
    TestMember second = StoredMember("SECOND.DAT", Pattern(33, 5));
    std::string archive = BuildArchive({first, second});
    UseArchive(archive);
    ASSERT_TRUE(RunExtraction().returned);
    EXPECT_EQ(GridRow(22).substr(25, 50), BarPicture(Percent(23, 33)));
    double overall = static_cast<double>(first.data.size() + 24);
    EXPECT_EQ(GridRow(23).substr(25, 50),
              BarPicture(Percent(overall, static_cast<double>(archive.size()))));
    // Colours: yellow on black for the file bar, light cyan on black for the overall bar.
    for (int column = 26; column <= 75; ++column) {
        EXPECT_EQ(Console.grid[21 * 80 + column - 1].attr, 0x0E) << column;
        EXPECT_EQ(Console.grid[22 * 80 + column - 1].attr, 0x0B) << column;
    }

    // A stored member of fewer than 10 bytes draws no bar at all: both keep their state.
    std::string row22 = GridRow(22);
    std::string row23 = GridRow(23);
    TestMember small = StoredMember("SMALL.DAT", "12345");
    UseArchive(BuildArchive({small}));
    ASSERT_TRUE(RunExtraction().returned);
    EXPECT_EQ(GridRow(22), row22);
    EXPECT_EQ(GridRow(23), row23);
    EXPECT_EQ(GridRow(19).substr(25, 50), ActionPicture("Installing: SMALL.DAT"));
}

namespace {

struct RunCase {
    const char* what;
    std::size_t prefix;  // filler bytes in front of the archive: moves the block boundaries
    std::size_t before;  // data bytes of a member read ahead of it: moves the overall bar
    std::size_t size;    // the member's data bytes
    long foreignAt;      // byte after which something else writes over the bars; -1 for none
    double fromRuns;     // the least share of its bytes that must come from runs
};

}  // namespace

// The bars as byte by byte reading leaves them once byte `i` (from 0) of a member of `size` bytes
// has been read: the last of its updates at or before it, if any.
bool ExpectBarsAfterByte(std::int32_t i, std::int32_t size, std::int32_t overallStart,
                         const char* what, const char* where) {
    std::int32_t j = i - (i - size % BarStep + BarStep) % BarStep;
    if (j < 0) return false;
    EXPECT_EQ(GridRow(22).substr(25, 50), BarPicture(PercentOf(j, size)))
        << what << " " << where << " at byte " << i;
    EXPECT_EQ(GridRow(23).substr(25, 50),
              BarPicture(PercentOf(overallStart + j + 1, Stream.OverallSize)))
        << what << " " << where << " at byte " << i;
    return true;
}

FRESH_TEST(Extract, RunsHandOutTheMembersBytesWithTheBarsExactWhereCounted) {
    PrepareExtraction();
    const RunCase cases[] = {
        {"a large member across blocks", 0, 5000, 100'000, -1, 0.95},
        {"block boundaries moved", 7, 0, 40'001, -1, 0.9},
        {"a small member whose file bar moves every few bytes", 0, 20'000, 97, -1, 0.9},
        {"something writes over the bars midway", 0, 100, 30'000, 12'345, 0.9},
    };
    for (const RunCase& c : cases) {
        std::string data = Pattern(c.size, 7);
        UseArchive(BuildArchive({StoredMember("FIRST.DAT", Pattern(c.before, 8)),
                                 StoredMember("SECOND.DAT", data)}),
                   c.prefix);
        OpenPayload();
        // The first member byte by byte, as the stored copy would, so the bars show something.
        ASSERT_TRUE(ReadMemberHeader());
        BytesLeft = Header.CompressedSize;
        while (BytesLeft > 0) ReadMemberByte();
        ASSERT_TRUE(ReadMemberHeader());
        BytesLeft = Header.CompressedSize;
        const std::int32_t overallStart = Stream.OverallRead;
        const auto size = static_cast<std::int32_t>(c.size);
        std::size_t fromRuns = 0;
        std::int32_t counted = 0;  // bytes the engine has counted
        OpenMemberRun();
        for (std::int32_t i = 0; i < size; ++i) {
            bool inRun = MemberRun.next != MemberRun.end;
            const std::uint8_t* before = MemberRun.next;
            ASSERT_EQ(ReadMemberByte(), static_cast<std::uint8_t>(data[i])) << c.what << " " << i;
            if (inRun) {
                ++fromRuns;
            } else {
                // A byte past the run: the run and the byte are counted, the bars drawn.
                EXPECT_EQ(Header.CompressedSize - BytesLeft, i + 1) << c.what << " " << i;
                ExpectBarsAfterByte(i, size, overallStart, c.what, "past a run");
            }
            if (inRun && i % 331 == 0) {
                // The bars drawn where the run stood before this byte: as after the byte before.
                ShowBarsAt(before);
                if (i > 0) ExpectBarsAfterByte(i - 1, size, overallStart, c.what, "drawn");
            }
            if (i % 997 == 0 || i == c.foreignAt) {
                CloseMemberRun();
                EXPECT_EQ(Header.CompressedSize - BytesLeft, i + 1) << c.what << " " << i;
                EXPECT_EQ(Stream.OverallRead, overallStart + i + 1) << c.what << " " << i;
                ExpectBarsAfterByte(i, size, overallStart, c.what, "closed");
                if (i == c.foreignAt) {
                    WriteAt(26, 22, 7, 0, std::string(50, 'X'));
                    WriteAt(26, 23, 7, 0, std::string(50, 'Y'));
                }
                OpenMemberRun();
            }
            counted = Header.CompressedSize - BytesLeft;
        }
        EXPECT_LE(counted, size) << c.what;
        EXPECT_EQ(ReadMemberByte(), -1) << c.what;
        CloseMemberRun();
        EXPECT_EQ(BytesLeft, 0) << c.what;
        EXPECT_EQ(Stream.OverallRead, overallStart + size) << c.what;
        EXPECT_EQ(GridRow(22).substr(25, 50), BarPicture(100)) << c.what;
        EXPECT_EQ(GridRow(23).substr(25, 50),
                  BarPicture(PercentOf(overallStart + size - 9, Stream.OverallSize)))
            << c.what;
        EXPECT_GE(static_cast<double>(fromRuns), c.fromRuns * c.size) << c.what;
        ClosePayload();
    }
}

// Permissions recorded in a member's ASi Unix field arrive less the umask, only rwxrwxrwx of
// them; a member whose field is damaged, short or runs past its extra field, or that has none,
// keeps the default mode; none of it shows a box. A CRC warning comes after the mode is set.
FRESH_TEST(Extract, RecordedPermissionsArriveLessTheUmask) {
    umask(027);
    PrepareExtraction();
    Request.DestDir = "C:\\";
    struct Case {
        const char* name;
        std::string extra;
        mode_t arrives;
    };
    std::string wrongCrc = AsiUnixField(0100700);
    wrongCrc[5] ^= 1;
    std::string pastTheEnd = AsiUnixField(0100700);
    pastTheEnd[2] = 60;
    const Case cases[] = {
        {"A755", AsiUnixField(0100755), 0750},
        {"A700", AsiUnixField(0100700), 0700},
        {"A600", AsiUnixField(0100600), 0600},
        {"A644", AsiUnixField(0100644), 0640},
        {"A444", AsiUnixField(0100444), 0440},
        {"SETUID", AsiUnixField(0104755), 0750},
        {"STICKY", AsiUnixField(0101777), 0750},
        {"NONE", "", 0640},
        {"BADCRC", wrongCrc, 0640},
        {"SHORT", AsiUnixField(0100700).substr(0, 12), 0640},
        {"PASTEND", pastTheEnd, 0640},
    };
    std::vector<TestMember> members;
    for (const Case& c : cases) {
        members.push_back(StoredMember(c.name, c.name));
        members.back().extra = c.extra;
    }
    TestMember badCrc = StoredMember("WARNED", "its CRC is wrong");
    badCrc.crc = 0x12345678;
    badCrc.extra = AsiUnixField(0100700);
    members.push_back(badCrc);
    UseArchive(BuildArchive(members));
    HeadlessPushKey(13);  // the CRC warning
    static mode_t modeAtBox = 0;
    IdleHook = [] {
        struct stat st;
        if (modeAtBox == 0 && stat(OnDriveC("WARNED").c_str(), &st) == 0) {
            modeAtBox = st.st_mode & 07777;
        }
    };
    ExtractionOutcome outcome = RunExtraction();
    EXPECT_TRUE(outcome.returned);
    EXPECT_EQ(HeadlessScreensAtKeys().size(), 1u) << "a box besides the CRC warning";
    for (const Case& c : cases) {
        struct stat st;
        ASSERT_EQ(stat(OnDriveC(c.name).c_str(), &st), 0) << c.name;
        EXPECT_EQ(st.st_mode & 07777, c.arrives) << c.name;
        EXPECT_EQ(ReadHostFile(OnDriveC(c.name)), c.name);
    }
    EXPECT_EQ(modeAtBox, 0700u);
}
