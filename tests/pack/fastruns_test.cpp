// The fast path of the byte path against the plain one: every installation below runs twice in
// fresh processes, once with the runs of member bytes switched off (every byte through the
// counted reader) and every string unwound through its chain, and once with the runs on and
// strings copied from the decoder's window, and the two must leave the same files (contents,
// sizes, stamps), the same screen at every key wait and the same screen at the end.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <sstream>

#include "decode/unshrink.h"
#include "installer/mainscreen.h"
#include "installer/progress.h"
#include "pack/shrink.h"
#include "payload/pass.h"
#include "platform/console.h"
#include "platform/headless.h"
#include "platform/keycodes.h"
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

// Everything an installation left that a person or a later program can see, as one text.
std::string RecordRun() {
    std::ostringstream record;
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
                             const std::string& recordPath) {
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
    std::string installed;  // a file the installation must leave, as the record names it
};

std::vector<Case> Cases() {
    TestMember badCrc = PackedShrunk("DOCS\\BADCRC.TXT", WordText(90'000, 900, 43));
    badCrc.crc = 0x12345678;
    TestMember cut = StoredMember("CUT.BIN", ToString(NoiseBytes(30'000, 44)));
    cut.compressedSize = 50'000;  // runs past the file's end: the rest reads as 0xFF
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
    return {
        {"the historic fixture", "", TestDataDir() + "/historic-shrunk.qv", "$05PK090.TMP "},
        {"shrunk text and stored noise of many blocks",
         BuildArchive({PackedShrunk("README.TXT", WordText(400'000, 3000, 41)),
                       StoredMember("BIN\\NOISE.BIN", ToString(NoiseBytes(200'000, 42))),
                       StoredMember("EMPTY.DAT", ""), PackedShrunk("ONE.TXT", ToBytes("x"))}),
         "", "BIN/NOISE.BIN "},
        {"boxes in the middle: a CRC warning, a bad escape, a member cut by the file's end",
         LocalRecords({PackedShrunk("FIRST.TXT", WordText(50'000, 500, 45)), badCrc, badEscape,
                       StoredMember("SMALL.DAT", "0123456789abcdef"), cut}),
         "", "CUT.BIN "},
        {"a stop after more than a block of output",
         BuildArchive({PackedShrunk("BEFORE.TXT", WordText(300'000, 2000, 46)), loops}), "",
         "LOOP.TXT 20003 "},
    };
}

}  // namespace

TEST(FastRuns, EveryInstallationMatchesTheByteByBytePath) {
    TempDir records;
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.what);
        std::string plain = InstallAndRecord(c.archive, c.file, true, records / "plain");
        std::string fast = InstallAndRecord(c.archive, c.file, false, records / "fast");
        EXPECT_NE(plain.find("-- key wait"), std::string::npos) << "no screen was recorded";
        EXPECT_NE(plain.find("\n" + c.installed), std::string::npos) << "not installed:\n" << plain;
        EXPECT_TRUE(plain == fast) << "the fast runs changed what the installation left";
    }
}
