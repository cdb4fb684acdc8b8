// The fast path of the byte path against the plain one: every installation below runs twice in
// fresh processes, once with the runs of member bytes switched off (every byte through the
// counted reader) and every string unwound through its chain, and once with the runs on and
// strings copied from the decoder's window, and the two must leave the same files (contents,
// sizes, stamps), the same screen at every key wait, at every block read and write (but past
// the end of the file) and the same screen at the end.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <sstream>

#include "decode/unshrink.h"
#include "installer/mainscreen.h"
#include "installer/progress.h"
#include "pack/shrink.h"
#include "payload/countedreader.h"
#include "payload/pass.h"
#include "platform/console.h"
#include "platform/headless.h"
#include "platform/keycodes.h"
#include "platform/program.h"
#include "tests/pack/packdata.h"
#include "tests/support/archivebuild.h"
#include "tests/support/codestream.h"
#include "tests/support/extractrun.h"
#include "tests/support/fresh.h"

namespace {

constexpr std::size_t SpareKeys = 12;  // more than any case below has boxes

// A shrunk member of `text`, compressed by the packer.
TestMember PackedShrunk(const std::string& name, const Bytes& text) {
    std::vector<std::uint8_t> codes = ShrinkBuffer(text.data(), text.size());
    return ShrunkMember(name, std::string(codes.begin(), codes.end()), ToString(text));
}

// The screen at each block read and write, where a terminal is shown the bars and a failing
// read or write shows its box over them.
std::vector<std::vector<std::string>> ScreensAtBlocks;

// The busy hook of a block read or write: records the screen, then does the console's work.
void RecordScreenAtBlock() {
    ScreensAtBlocks.push_back(GridText());
    ConsoleBusy();
}

// Everything an installation left that a person or a later program can see, as one text.
std::string RecordRun() {
    std::ostringstream record;
    for (const auto& screen : ScreensAtBlocks) {
        record << "-- block\n";
        for (const std::string& row : screen) record << row << "\n";
    }
    for (const auto& screen : HeadlessScreensAtKeys()) {
        record << "-- key wait\n";
        for (const std::string& row : screen) record << row << "\n";
    }
    record << "-- end\n";
    for (int i = 0; i < GridColumns * Console.rows; ++i) {
        record << static_cast<int>(Console.grid[i].ch) << ':'
               << static_cast<int>(Console.grid[i].attr) << ' ';
    }
    record << "\n";
    // Every member here is stamped with a date years back; a file a stop left unstamped has the
    // time it was written, which the two runs need not share to the second.
    const std::time_t lastDay = std::time(nullptr) - 24 * 60 * 60;
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(DriveC())) {
        if (!entry.is_regular_file()) continue;
        std::string contents = ReadHostFile(entry.path());
        std::ostringstream line;
        line << std::filesystem::relative(entry.path(), DriveC()).string() << ' ' << contents.size()
             << ' ' << ReferenceCrc32(contents) << ' ';
        const std::time_t stamp = ModTime(entry.path());
        if (stamp < lastDay) {
            line << stamp;
        } else {
            line << "unstamped";
        }
        files.push_back(line.str());
    }
    std::sort(files.begin(), files.end());
    for (const std::string& f : files) record << f << "\n";
    return record.str();
}

// Installs the archive (or the file, from its start) in a fresh process the plain way or the
// fast way, as the installer does: the main screen with its status panel, a key for every box.
std::string InstallAndRecord(const std::string& archive, const std::string& file, bool plain,
                             bool atBlocks, const std::string& recordPath) {
    RunFresh([&] {
        PrepareExtraction();
        SetMemberRunsOff(plain);
        SetWindowCopiesOff(plain);
        SetBarCellRedrawsOff(plain);
        if (file.empty()) {
            UseArchive(archive, 1000);
        } else {
            Request.ArchivePath = file;
            Request.ArchiveOffset = 0;
        }
        DrawMainScreen();
        DrawStatusPanel();
        for (std::size_t i = 0; i < SpareKeys; ++i) HeadlessPushKey(KeyEnter);
        if (atBlocks) SetBusyHook(RecordScreenAtBlock);
        ExtractionOutcome outcome = RunExtraction(true);
        std::ostringstream end;
        end << "returned " << outcome.returned << " exit " << outcome.exitCode << "\n";
        WriteHostFile(recordPath, end.str() + RecordRun());
    });
    return ReadHostFile(recordPath);
}

struct Case {
    const char* what;
    std::string archive;  // the archive, put behind a filler; empty: `file` from its start
    std::string file;
    std::string installed;   // a file the installation must leave, as the record names it
    std::string shown = "";  // words a box must show, if any
    // Whether the screens at block reads and writes are compared too. Past the end of the file
    // the plain path asks for a block (and gets nothing) at every byte, the stored copy fills
    // without asking.
    bool atBlocks = true;
};

std::vector<Case> Cases(const TempDir& work) {
    TestMember badCrc = PackedShrunk("DOCS\\BADCRC.TXT", WordText(90'000, 900, 43));
    badCrc.crc = 0x12345678;
    TestMember cut = StoredMember("CUT.BIN", ToString(NoiseBytes(30'000, 44)));
    cut.compressedSize = 50'000;  // runs past the file's end: the archive was cut
    // Literals around an escape followed by 3 (not a command): a box in the middle of the data,
    // with the bars part of the way.
    CodeStream codes;
    std::string text;
    for (int i = 0; i < 4000; ++i) {
        if (i == 2000) {
            PutCode(codes, 256, 9);
            PutCode(codes, 3, 9);
        }
        text += static_cast<char>('a' + i % 26);
        PutCode(codes, static_cast<unsigned char>(text.back()), 9);
    }
    TestMember badEscape = ShrunkMember("ESCAPE.TXT", FinishCodes(codes), text);
    // 20000 literals fill the table (and more than one output block); 257 is then the previous
    // code when the clear frees it, so it is handed out again as its own child and unwinding it
    // loops: "Stack Overflow!" with everything decoded before it written out.
    CodeStream loop;
    for (int i = 0; i < 20000; ++i) PutCode(loop, 'a' + static_cast<unsigned>(i % 26), 9);
    for (unsigned code : {257u, 256u, 2u, 65u, 257u}) PutCode(loop, code, 9);
    TestMember loops = ShrunkMember("LOOP.TXT", FinishCodes(loop), "whatever");
    const std::string cutFile = work / "CUT.QV";
    WriteHostFile(cutFile,
                  LocalRecords({PackedShrunk("FIRST.TXT", WordText(50'000, 500, 45)), badCrc,
                                badEscape, StoredMember("SMALL.DAT", "0123456789abcdef"), cut}));
    std::vector<Case> cases = {
        {"the historic fixture", "", TestDataDir() + "/historic-shrunk.qv", "$05PK090.TMP "},
        {"shrunk text and stored noise of many blocks",
         BuildArchive({PackedShrunk("README.TXT", WordText(400'000, 3000, 41)),
                       StoredMember("BIN\\NOISE.BIN", ToString(NoiseBytes(200'000, 42))),
                       StoredMember("EMPTY.DAT", ""), PackedShrunk("ONE.TXT", ToBytes("x"))}),
         "", "BIN/NOISE.BIN "},
        // The cut archive's box names the file, so both runs read the same one.
        {"boxes in the middle: a CRC warning, a bad escape, a member cut by the file's end", "",
         cutFile, "SMALL.DAT 16 ", "invalid local file header in"},
        // Text of few words: each input block gives many output blocks, so after each slide of
        // the decoder's window blocks fill in the middle of a run and must be written there.
        {"blocks written between a slide of the window and the run's end",
         BuildArchive({PackedShrunk("SLIDES.TXT", WordText(600'000, 12, 48))}), "",
         "SLIDES.TXT 600000 "},
        {"a stop after more than a block of output",
         BuildArchive({PackedShrunk("BEFORE.TXT", WordText(300'000, 2000, 46)), loops}), "",
         "LOOP.TXT 20003 "},
    };
    // Many small members, each moving its file bar every few bytes, and a CRC warning after
    // them: the bars drawn once at each run's end show at the box as byte by byte.
    std::vector<TestMember> small;
    for (int i = 0; i < 40; ++i) {
        small.push_back(PackedShrunk("SMALL\\S" + std::to_string(i) + ".TXT",
                                     WordText(static_cast<std::size_t>(1 + i * 97), 50, 60 + i)));
    }
    TestMember smallBad = PackedShrunk("SMALL\\BAD.TXT", WordText(2048, 60, 59));
    smallBad.crc = 0x12345678;
    small.push_back(smallBad);
    small.push_back(PackedShrunk("SMALL\\LAST.TXT", WordText(2048, 60, 58)));
    cases.push_back(
        {"many small members and a CRC warning", BuildArchive(small), "", "SMALL/LAST.TXT 2048 "});
    // A stop inside a run, its code at each offset from a bar update: the code read ahead of
    // the undefined one is given back, so the bars at the box are where byte by byte leaves them.
    for (int literals = 100; literals < 110; ++literals) {
        // The width goes up to 14 bits, where a code can lie past the table.
        CodeStream stop;
        PutCode(stop, 'a', 9);
        for (unsigned width = 9; width < 14; ++width) {
            PutCode(stop, 256, width);
            PutCode(stop, 1, width);
        }
        for (int i = 0; i < literals; ++i) PutCode(stop, 'a' + static_cast<unsigned>(i % 26), 14);
        PutCode(stop, 9000, 14);
        for (int i = 0; i < 40; ++i) PutCode(stop, 'z', 14);
        TestMember stops = ShrunkMember("STOP.TXT", FinishCodes(stop), "whatever");
        cases.push_back({"a stop inside a run",
                         BuildArchive({PackedShrunk("AHEAD.TXT", WordText(3000, 100, 47)), stops}),
                         "", "AHEAD.TXT 3000 ", "Invalid code encountered!"});
    }
    return cases;
}

}  // namespace

TEST(FastRuns, EveryInstallationMatchesTheByteByBytePath) {
    TempDir records;
    for (const Case& c : Cases(records)) {
        SCOPED_TRACE(c.what);
        std::string plain =
            InstallAndRecord(c.archive, c.file, true, c.atBlocks, records / "plain");
        std::string fast = InstallAndRecord(c.archive, c.file, false, c.atBlocks, records / "fast");
        EXPECT_NE(plain.find("-- key wait"), std::string::npos) << "no screen was recorded";
        EXPECT_NE(plain.find("\n" + c.installed), std::string::npos) << "not installed:\n" << plain;
        EXPECT_NE(plain.find(c.shown), std::string::npos) << "not shown:\n" << plain;
        EXPECT_TRUE(plain == fast) << "the fast runs changed what the installation left";
    }
}
