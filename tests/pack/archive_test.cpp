// The archive writer: its records read back field by field, the two signature forms, the
// choice of method, and Debian's unzip (an independent reader with its own unshrink) accepting
// and extracting every member of the zip form byte for byte.
#include <gtest/gtest.h>

#include <cstdio>

#include "pack/archivewriter.h"
#include "tests/pack/packdata.h"
#include "tests/support/fresh.h"

namespace {

// One file of the varied set: its member name and contents.
struct SampleFile {
    // The name the archive records, with '/' between directories. The host file it is packed from
    // is named by its index in the set, so the two never need to match.
    std::string name;
    Bytes data;
};

// Text, machine records, noise, an empty file, a single byte, a long run, and text large
// enough for many clears at 13 bits; one in a subdirectory.
std::vector<SampleFile> VariedFiles() {
    // The order matters: the record test picks members by index, expecting 0 and 1 to come out
    // shrunk and 2, 3 and 4 stored. Add new samples at the end, or adjust those indices.
    return {
        {"README.TXT", WordText(20'000, 500, 11)},
        {"PROGRAM.EXE", RecordBytes(150'000, 12)},
        {"NOISE.BIN", NoiseBytes(70'000, 13)},
        {"EMPTY.DAT", {}},
        {"ONE.DAT", {'1'}},
        {"RUN.DAT", Bytes(400'000, 0)},
        {"DOCS/MANUAL.TXT", WordText(2'500'000, 30000, 14)},
    };
}

// DOS packs the date as years since 1980, month and day, and the time as hours, minutes and
// two-second units. This is therefore 12 September 2017, 18:57:56, the 28 standing for 56 seconds.
constexpr DosStamp SampleStamp{static_cast<std::uint16_t>((37 << 9) | (9 << 5) | 12),
                               static_cast<std::uint16_t>((18 << 11) | (57 << 5) | 28)};

// Writes the files under `dir` and packs them into `archive`.
std::vector<WrittenMember> PackFiles(const TempDir& dir, const std::vector<SampleFile>& files,
                                     const std::string& archive, PackMethod method, bool zip) {
    std::vector<PackEntry> entries;
    for (std::size_t i = 0; i < files.size(); ++i) {
        // Numbered host names let a member such as DOCS/MANUAL.TXT be packed without creating its
        // directory on the host.
        std::string host = dir / ("file" + std::to_string(i));
        WriteHostFile(host, ToString(files[i].data));
        entries.push_back({host, files[i].name, SampleStamp});
    }
    std::FILE* out = std::fopen(archive.c_str(), "wb");
    EXPECT_NE(out, nullptr);
    std::vector<WrittenMember> written = WriteArchive(out, archive, entries, method, zip);
    // The archive has to be closed before the tests read it back or run unzip on it, or its last
    // buffered bytes may not be in the file yet.
    std::fclose(out);
    return written;
}

// Each char goes through uint8_t first, since a signed char of 0x80 or more would spread its sign
// over the higher bytes. The top byte is widened to 32 bits before its shift because 0x80 << 24
// does not fit an int. The bytes 22 01 00 00 give 0x122.
std::uint32_t Le32At(const std::string& s, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<std::uint8_t>(s[at]) |
                                      static_cast<std::uint8_t>(s[at + 1]) << 8 |
                                      static_cast<std::uint8_t>(s[at + 2]) << 16) |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(s[at + 3])) << 24;
}
std::uint16_t Le16At(const std::string& s, std::size_t at) {
    // Two zero bytes are appended because Le32At reads four bytes, while a 16-bit field may be the
    // last two of the archive, as the end record's comment length is. The mask then drops the
    // upper half.
    return static_cast<std::uint16_t>(Le32At(s + std::string(2, '\0'), at) & 0xFFFF);
}

}  // namespace

TEST(ArchiveWriter, UnzipTestsAndExtractsEveryMemberOfTheZipForm) {
    TempDir dir;
    std::vector<SampleFile> files = VariedFiles();
    for (PackMethod method : {PackMethod::Shrink, PackMethod::ShrinkOrStore}) {
        std::string archive = dir / "varied.zip";
        PackFiles(dir, files, archive, method, true);
        CommandResult tested = RunCommand("unzip -t " + ShellQuote(archive));
        EXPECT_EQ(tested.exitCode, 0) << tested.output << tested.errors;
        EXPECT_NE(tested.output.find("No errors detected"), std::string::npos) << tested.output;
        for (const SampleFile& f : files) {
            CommandResult piped =
                RunCommand("unzip -p " + ShellQuote(archive) + " " + ShellQuote(f.name));
            EXPECT_EQ(piped.exitCode, 0) << f.name << ": " << piped.errors;
            // Compared inside EXPECT_TRUE so that a mismatch prints the member's name and not
            // megabytes of contents.
            EXPECT_TRUE(piped.output == ToString(f.data)) << f.name << " differs after unzip";
        }
    }
}

TEST(ArchiveWriter, RecordsCarryTheFixedFieldsAndTheMembersFacts) {
    TempDir dir;
    std::vector<SampleFile> files = VariedFiles();
    std::string path = dir / "varied.qv";
    std::vector<WrittenMember> written =
        PackFiles(dir, files, path, PackMethod::ShrinkOrStore, false);
    std::string archive = ReadHostFile(path);

    std::vector<ReadBackMember> local = ReadLocalHeaders(archive);
    ASSERT_EQ(local.size(), files.size());
    // The central directory must start right where the last member's data ends. The size assertion
    // above keeps back() and the indexing below valid.
    std::size_t directoryAt = local.back().dataAt + local.back().packedSize;
    for (std::size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files[i].name);
        // Each local header must follow the previous member's data with no gap, the first one at
        // offset 0.
        EXPECT_EQ(archive.substr(i == 0 ? 0 : local[i - 1].dataAt + local[i - 1].packedSize, 4),
                  "QV\x03\x04");
        EXPECT_EQ(local[i].versionNeeded, 10);
        EXPECT_EQ(local[i].flags, 0);
        EXPECT_EQ(local[i].name, files[i].name);
        EXPECT_EQ(local[i].size, files[i].data.size());
        EXPECT_EQ(local[i].time, SampleStamp.time);
        EXPECT_EQ(local[i].date, SampleStamp.date);
        EXPECT_EQ(local[i].crc, written[i].crc);
        // A local header is 30 bytes plus the name, with no extra field: README.TXT has 10
        // letters, so the first member's data starts at 40.
        EXPECT_EQ(local[i].dataAt,
                  30 + files[i].name.size() +
                      (i == 0 ? 0 : local[i - 1].dataAt + local[i - 1].packedSize));
    }
    // Auto keeps a shrunk member only where it is smaller than the file.
    EXPECT_EQ(local[0].method, MethodShrunk);
    EXPECT_EQ(local[1].method, MethodShrunk);
    EXPECT_EQ(local[2].method, MethodStored);  // noise
    EXPECT_EQ(local[3].method, MethodStored);  // empty
    EXPECT_EQ(local[4].method, MethodStored);  // one byte: two bytes shrunk
    EXPECT_EQ(local[2].packedSize, files[2].data.size());
    EXPECT_EQ(archive.substr(local[2].dataAt, local[2].packedSize), ToString(files[2].data));

    // The central directory repeats each member, then the end record closes the file.
    std::size_t at = directoryAt;
    for (std::size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files[i].name);
        ASSERT_GE(archive.size(), at + 46);
        EXPECT_EQ(archive.substr(at, 4), "QV\x01\x02");
        EXPECT_EQ(Le16At(archive, at + 4), 11);  // made by 1.1 on DOS
        EXPECT_EQ(Le16At(archive, at + 6), 10);
        EXPECT_EQ(Le16At(archive, at + 10), local[i].method);
        EXPECT_EQ(Le32At(archive, at + 16), local[i].crc);
        EXPECT_EQ(Le32At(archive, at + 20), local[i].packedSize);
        EXPECT_EQ(Le32At(archive, at + 24), local[i].size);
        EXPECT_EQ(Le16At(archive, at + 28), files[i].name.size());
        EXPECT_EQ(Le16At(archive, at + 30) + Le16At(archive, at + 32), 0);  // no extra, comment
        // The text flag does not follow the extension: ONE.DAT, holding the digit 1, is expected
        // to be marked as text, while the empty file and the run of zeros are not.
        bool text = files[i].name.ends_with(".TXT") || files[i].name == "ONE.DAT";
        EXPECT_EQ(Le16At(archive, at + 36), text ? 1 : 0);
        // The external attributes hold the DOS archive bit alone.
        EXPECT_EQ(Le32At(archive, at + 38), 0x20u);
        // Steps back from the data over the name and the 30 bytes to the header's start; for the
        // first member 40 - 10 - 30 = 0.
        std::size_t headerAt = local[i].dataAt - 30 - files[i].name.size();
        EXPECT_EQ(Le32At(archive, at + 42), headerAt);
        EXPECT_EQ(archive.substr(at + 46, files[i].name.size()), files[i].name);
        at += 46 + files[i].name.size();
    }
    // After the loop `at` is just past the last central record, so 22 bytes remain: an end record
    // with no comment.
    ASSERT_EQ(archive.size(), at + 22) << "the end record is not the last thing in the file";
    EXPECT_EQ(archive.substr(at, 4), "QV\x05\x06");
    // The count appears twice, for this disk and for the whole archive, and a single-disk archive
    // has them equal.
    EXPECT_EQ(Le16At(archive, at + 8), files.size());
    EXPECT_EQ(Le16At(archive, at + 10), files.size());
    EXPECT_EQ(Le32At(archive, at + 12), at - directoryAt);
    EXPECT_EQ(Le32At(archive, at + 16), directoryAt);
    EXPECT_EQ(Le16At(archive, at + 20), 0);
}

TEST(ArchiveWriter, QvAndZipFormsDifferInTheSignatureLettersAlone) {
    TempDir dir;
    std::vector<SampleFile> files = {{"A.TXT", WordText(5000, 50, 1)},
                                     {"B.BIN", NoiseBytes(300, 2)}};
    PackFiles(dir, files, dir / "a.qv", PackMethod::ShrinkOrStore, false);
    PackFiles(dir, files, dir / "a.zip", PackMethod::ShrinkOrStore, true);
    std::string qv = ReadHostFile(dir / "a.qv");
    std::string zip = ReadHostFile(dir / "a.zip");
    // The loop indexes both strings by the length of the first, so unequal sizes must stop the
    // test here.
    ASSERT_EQ(qv.size(), zip.size());
    int differing = 0;
    for (std::size_t i = 0; i < qv.size(); ++i) {
        if (qv[i] == zip[i]) continue;
        ++differing;
        EXPECT_TRUE((qv[i] == 'Q' && zip[i] == 'P') || (qv[i] == 'V' && zip[i] == 'K')) << i;
    }
    EXPECT_EQ(differing, 2 * 5);  // two local headers, two central headers, the end record
}

TEST(ArchiveWriter, AStoredLastMemberLeavesNothingOfItsShrunkTryBehind) {
    TempDir dir;
    // Written twice over the same path: the first, longer archive must not show through.
    std::vector<SampleFile> big = {{"BIG.TXT", WordText(300'000, 3000, 5)}};
    PackFiles(dir, big, dir / "x.zip", PackMethod::ShrinkOrStore, true);
    std::vector<SampleFile> files = {{"A.TXT", WordText(5000, 50, 1)},
                                     {"Z.BIN", NoiseBytes(50'000, 9)}};
    PackFiles(dir, files, dir / "x.zip", PackMethod::ShrinkOrStore, true);
    std::string archive = ReadHostFile(dir / "x.zip");
    // Without this a shorter file would make size() - 22 wrap round to a huge offset.
    ASSERT_GE(archive.size(), 22u);
    // An end record in the very last 22 bytes shows that no longer earlier contents remain after
    // it.
    EXPECT_EQ(archive.substr(archive.size() - 22, 4), "PK\x05\x06");
    EXPECT_EQ(RunCommand("unzip -tq " + ShellQuote(dir / "x.zip")).exitCode, 0);
}

TEST(ArchiveWriter, MemberNamesTheInstallerCannotPlaceAreRefused) {
    struct Case {
        std::string name;
        bool accepted;
    };
    // Both slashes separate components, and ".." is refused just as a whole component, at the end
    // too. A colon is refused wherever it stands, and 255 characters is the longest name accepted.
    const Case cases[] = {
        {"README.TXT", true},
        {"DOCS/A/B.TXT", true},
        {"..README", true},  // dots inside a component are a name like any other
        {"A/..B/C", true},
        {std::string(255, 'N'), true},
        {std::string(256, 'N'), false},
        {"/ETC/PASSWD", false},
        {"\\AUTOEXEC.BAT", false},
        {"C:CONFIG.SYS", false},
        {"DOCS/C:X.TXT", false},
        {"NOTE:1.TXT", false},
        {"../UP.TXT", false},
        {"DOCS/../../UP.TXT", false},
        {"DOCS\\..\\UP.TXT", false},
        {"DOCS/..", false},
        {"", false},
    };
    for (const Case& c : cases) {
        // An empty problem text means the name is accepted.
        EXPECT_EQ(MemberNameProblem(c.name).empty(), c.accepted) << c.name;
    }
}
