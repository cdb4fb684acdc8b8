// Walking the archive: the local header's fields, the end mark, and every way a header can be
// wrong, each with the exact message of its stop.
#include "payload/archive.h"

#include <cstdio>
#include <string>

#include "installer/config.h"
#include "installer/exithandler.h"
#include "payload/pass.h"
#include "payload/stream.h"
#include "platform/headless.h"
#include "tests/support/archivebuild.h"
#include "tests/support/extractrun.h"
#include "tests/support/fresh.h"

// Every field gets its own value, and the two-byte ones have differing high and low bytes, so a
// swapped field or a wrong byte order fails a check. The CRC and the file time have their top bit
// set, which would expose a sign extension.
FRESH_TEST(MemberHeader, ReadsEveryFieldNameAndExtraField) {
    PrepareExtraction();
    TestMember m = ShrunkMember("DOCS/SUB/READ.ME", "data", "expanded!");
    // The explicit count of 8 keeps the zero bytes; built from the bare literal, the string would
    // end after its first byte. The bytes 04 00 give the length of the four letters that follow.
    m.extra = std::string("\x0A\x00\x04\x00wxyz", 8);
    m.versionNeeded = 0x1234;
    m.flags = 0x8001;
    m.fileTime = 0xBEEF;
    m.fileDate = 0x4B2C;
    m.crc = 0x840FF735;
    UseArchive(BuildArchive({m}), 100);
    OpenPayload();
    ASSERT_TRUE(ReadMemberHeader());
    EXPECT_EQ(Header.VersionNeeded, 0x1234);
    EXPECT_EQ(Header.GeneralFlags, 0x8001);
    EXPECT_EQ(Header.Method, 1);
    EXPECT_EQ(Header.FileTime, 0xBEEF);
    EXPECT_EQ(Header.FileDate, 0x4B2C);
    EXPECT_EQ(Header.StoredCrc, 0x840FF735u);
    EXPECT_EQ(Header.CompressedSize, 4);
    EXPECT_EQ(Header.UncompressedSize, 9u);
    // 4 + 1 + 3 + 1 + 7 characters; turning each slash into a backslash leaves the length as it
    // is.
    EXPECT_EQ(Header.NameLength, 16);
    EXPECT_EQ(Header.ExtraLength, 8);
    EXPECT_EQ(MemberName, "DOCS\\SUB\\READ.ME");
    EXPECT_EQ(ExtraField, m.extra);
    EXPECT_EQ(ReadPayloadByte(), 'd') << "the stream stands at the first data byte";
    // One of the four data bytes is already read, so skipping three puts the stream exactly on the
    // next signature, where the following header read has to start.
    SkipPayload(3);
    EXPECT_FALSE(ReadMemberHeader()) << "the central directory ends the members";
    EXPECT_TRUE(Stream.AtEnd);
    EXPECT_FALSE(ReadMemberHeader()) << "and keeps answering false";
}

FRESH_TEST(MemberHeader, LengthsOf255AreAccepted) {
    PrepareExtraction();
    // 251 letters and the 4 of the extension make 255, the longest name accepted; the next test
    // refuses 256.
    TestMember m = StoredMember(std::string(251, 'N') + ".TXT", "long");
    m.extra = std::string(255, 'e');
    UseArchive(BuildArchive({m}));
    EXPECT_TRUE(RunExtraction().returned);
    EXPECT_EQ(ReadHostFile(OnDriveC(m.name)), "long");
}

FRESH_TEST(MemberHeader, BadHeadersStopWithTheirMessage) {
    PrepareExtraction();
    TestMember good = StoredMember("GOOD.TXT", "good");
    TestMember wrongLetters = good;
    // These are the usual ZIP local header letters, and this reader refuses them.
    wrongLetters.signature = std::string("PK\x03\x04", 4);
    TestMember longName = good;
    longName.nameLength = 256;
    TestMember longExtra = good;
    longExtra.extraLength = 256;
    // Copied from longName, so both lengths are 256 and the message shows which test comes first.
    TestMember bothLong = longName;
    bothLong.extraLength = 256;
    // A whole record to cut down: 20 bytes or 4 end before the name length, which then reads as
    // 65535 and exceeds 255, while 3 bytes already spoil the signature.
    std::string full = LocalRecord(good);
    struct Case {
        const char* what;
        std::string archive;
        std::string message;
        bool goodInstalled;  // GOOD.TXT came out before the stop
    };
    const std::string missing = "Missing or invalid local file header in " + ArchiveFile();
    const std::string nameTooLong = "Filename of compressed file exceeds 255 characters!";
    const Case cases[] = {
        {"other signature letters", BuildArchive({wrongLetters}), missing, false},
        {"a name of 256", BuildArchive({longName}), nameTooLong, false},
        {"an extra field of 256", BuildArchive({longExtra}),
         "Extra field of compressed file exceeds 255 characters!", false},
        {"the name is tested first", BuildArchive({bothLong}), nameTooLong, false},
        {"no central directory after the last member", LocalRecords({good}), missing, true},
        // Bytes past the end read as FFh: a cut header shows a length of FFFFh.
        {"a header cut short", full.substr(0, 20), nameTooLong, false},
        {"nothing after the signature", full.substr(0, 4), nameTooLong, false},
        {"a cut signature", full.substr(0, 3), missing, false},
    };
    for (const Case& c : cases) {
        // The case without a central directory installs GOOD.TXT, and the cases after it expect no
        // such file, so each starts without one.
        std::remove(OnDriveC("GOOD.TXT").c_str());
        UseArchive(c.archive);
        // The key is queued before the run because the stop box waits for one.
        HeadlessPushKey(13);
        // Screens pile up over the cases, so the count before the run marks where this case's own
        // begin.
        std::size_t keysBefore = HeadlessScreensAtKeys().size();
        ExtractionOutcome outcome = RunExtraction(true);
        ExpectStoppedWithBox(outcome, keysBefore,
                             BoxLines("", c.message, "", "", "...Press Any Key to Exit..."),
                             c.what);
        EXPECT_EQ(HostExists(OnDriveC("GOOD.TXT")), c.goodInstalled) << c.what;
    }
}

FRESH_TEST(MemberHeader, AFileNoLongerThanTheOffsetHoldsNoMembers) {
    PrepareExtraction();
    // Against the offset of 100 these sizes leave -100, -1 and 0 bytes; at 100 the file ends
    // exactly where the archive would start.
    for (std::size_t size : {0, 99, 100}) {
        WriteHostFile(ArchiveFile(), std::string(size, 'S'));
        Request.ArchivePath = ArchiveFile();
        Request.ArchiveOffset = 100;
        ExtractionOutcome outcome = RunExtraction();
        EXPECT_TRUE(outcome.returned) << size;
        EXPECT_LE(Stream.OverallSize, 0) << size;
    }
    // A stop would have shown its box and waited for a key, so an empty list means all three runs
    // ended silently.
    EXPECT_TRUE(HeadlessScreensAtKeys().empty());
}

FRESH_TEST(MemberHeader, TheArchiveStartsAtThePayloadOffsetUnlessTestsChooseAnother) {
    PrepareExtraction();
    TestMember m = StoredMember("AT.TXT", "offset");
    // The filler is exactly as long as the payload offset and ArchiveOffset is not set here, so
    // the member is found only if the stream starts at that default.
    WriteHostFile(ArchiveFile(),
                  std::string(static_cast<std::size_t>(PayloadOffset()), 'S') + BuildArchive({m}));
    Request.ArchivePath = ArchiveFile();
    OpenPayload();
    EXPECT_EQ(Stream.StartOffset, PayloadOffset());
    ASSERT_TRUE(ReadMemberHeader());
    EXPECT_EQ(MemberName, "AT.TXT");
    ClosePayload();
}
