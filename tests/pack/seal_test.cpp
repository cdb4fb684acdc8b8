// The seal as sfxpack writes and reads it: build seals the archive as it finally stands (the
// digest of exactly the bytes behind the stub), keeps the record's other fields, and leaves the
// stub's room alone with --no-seal; build --archive seals too, stamp renews a seal; list --long
// and test say whether the seal holds; a stub without an installer record gives an unsealed
// installer. And verify names an installed entry of another kind for what it is.
#include "payload/seal.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "pack/hostfile.h"
#include "pack/recordfile.h"
#include "tests/support/hostfile.h"

namespace {

const std::string Sfxpack = TAVO_SFXPACK;
const std::string Stub = std::string(TAVO_BUILD_DIR) + "/tavo-stub";

CommandResult Pack(const std::string& arguments) {
    return RunCommand(ShellQuote(Sfxpack) + " " + arguments);
}

// The seal recorded in an installer file; fails the test when it has none.
PayloadSeal RecordedSealOf(const std::string& path) {
    InstallerRecord record;
    PayloadSeal seal;
    SealVerdict verdict = SealVerdict::Unsealed;
    EXPECT_TRUE(RecordedSeal(record, ReadInstallerRecordOf(path, record), seal, verdict))
        << path << ": " << SealVerdictText(verdict);
    return seal;
}

// The seal of a string's bytes.
PayloadSeal SealOfText(const std::string& bytes) {
    std::size_t at = 0;
    return SealOf([&](std::uint8_t* into, std::size_t count) {
        std::size_t n = std::min(count, bytes.size() - at);
        std::copy_n(bytes.data() + at, n, into);
        at += n;
        return n;
    });
}

// Two files to pack, in `dir`.
std::string Inputs(const TempDir& dir) {
    WriteHostFile(dir / "a.txt", std::string(5000, 'a'));
    WriteHostFile(dir / "b.bin", std::string(3000, '\x01'));
    return " " + ShellQuote(dir / "a.txt") + " " + ShellQuote(dir / "b.bin");
}

// Builds `setup` of the two files on `stub`, sealed as sfxpack seals by default; its exit code.
int BuildSealed(const TempDir& dir, const std::string& setup, const std::string& stub = Stub) {
    return Pack("build -o " + ShellQuote(setup) + " --stub " + ShellQuote(stub) + Inputs(dir))
        .exitCode;
}

}  // namespace

TEST(PackSeal, BuildSealsTheArchiveBehindTheStub) {
    TempDir dir;
    const std::string setup = dir / "setup";
    ASSERT_EQ(BuildSealed(dir, setup), 0);
    const std::string bytes = ReadHostFile(setup);
    const std::size_t stubSize = std::filesystem::file_size(Stub);
    const PayloadSeal seal = RecordedSealOf(setup);
    const PayloadSeal expected = SealOfText(bytes.substr(stubSize));
    EXPECT_EQ(seal.Length, bytes.size() - stubSize);
    EXPECT_EQ(seal.Digest, expected.Digest);

    CommandResult listed = Pack("list --long " + ShellQuote(setup));
    EXPECT_EQ(listed.exitCode, 0) << listed.errors;
    EXPECT_TRUE(listed.output.starts_with("Product: TAVO 2.00\nSeal: sealed; the seal holds\n"))
        << listed.output;
    CommandResult tested = Pack("test " + ShellQuote(setup));
    EXPECT_EQ(tested.exitCode, 0) << tested.errors;
    EXPECT_TRUE(
        tested.output.ends_with("2 members tested, 0 faults\nSeal: sealed; the seal holds\n"))
        << tested.output;
    // The same archive appended with --archive is sealed alike.
    ASSERT_EQ(Pack("create " + ShellQuote(dir / "a.qv") + Inputs(dir)).exitCode, 0);
    const std::string fromArchive = dir / "from-archive";
    ASSERT_EQ(Pack("build -o " + ShellQuote(fromArchive) + " --stub " + ShellQuote(Stub) +
                   " --archive " + ShellQuote(dir / "a.qv"))
                  .exitCode,
              0);
    const PayloadSeal archived = RecordedSealOf(fromArchive);
    EXPECT_EQ(archived.Length, std::filesystem::file_size(dir / "a.qv"));
    EXPECT_EQ(archived.Digest, SealOfText(ReadHostFile(dir / "a.qv")).Digest);
}

// Sealing sets its own field alone: a field the stub's record already holds stays.
TEST(PackSeal, TheRecordsOtherFieldsStay) {
    TempDir dir;
    const std::string stub = dir / "stub";
    WriteHostFile(stub, ReadHostFile(Stub));
    InstallerRecord record;
    SetRecordField(record, RecordTag::Methods, {8});
    {
        HostFile out = OpenHostFile(stub, "r+b", "write");
        WriteInstallerRecord(out.get(), stub, CheckedInstallerRecordRoom(stub), record);
    }
    const std::string setup = dir / "setup";
    ASSERT_EQ(BuildSealed(dir, setup, stub), 0);
    InstallerRecord back;
    ASSERT_EQ(ReadInstallerRecordOf(setup, back), InstallerRecordState::Sound);
    ASSERT_EQ(back.Fields.size(), 2u);
    EXPECT_EQ(back.Fields[0].Tag, RecordTag::Seal);
    EXPECT_EQ(back.Fields[1].Tag, RecordTag::Methods);
    EXPECT_EQ(back.Fields[1].Data, (std::vector<std::uint8_t>{8}));
}

// --no-seal leaves the stub's record as it was; a stub of an earlier build without the record
// gives an installer without a seal, with no complaint. (Stored and shrunk members need no
// declaration, so the record is left as the stub holds it.)
TEST(PackSeal, UnsealedInstallers) {
    TempDir dir;
    const std::string setup = dir / "setup";
    ASSERT_EQ(Pack("build --no-seal --method shrink-or-store -o " + ShellQuote(setup) + " --stub " +
                   ShellQuote(Stub) + Inputs(dir))
                  .exitCode,
              0);
    InstallerRecord record;
    EXPECT_EQ(ReadInstallerRecordOf(setup, record), InstallerRecordState::Empty);
    CommandResult tested = Pack("test " + ShellQuote(setup));
    EXPECT_EQ(tested.exitCode, 0);
    EXPECT_TRUE(tested.output.ends_with("\nSeal: not sealed\n")) << tested.output;

    WriteHostFile(dir / "old-stub", std::string(1000, '\x90') + "TAVO-PAYLOAD-OFFSET-v1:" +
                                        std::string(5, '\0') + std::string(100, '\x90'));
    ASSERT_EQ(Pack("stamp " + ShellQuote(dir / "old-stub")).exitCode, 0);
    CommandResult old = Pack("build --method shrink-or-store -o " + ShellQuote(dir / "old-setup") +
                             " --stub " + ShellQuote(dir / "old-stub") + Inputs(dir));
    EXPECT_EQ(old.exitCode, 0) << old.errors;
    EXPECT_EQ(old.errors, "");
    EXPECT_EQ(ReadInstallerRecordOf(dir / "old-setup", record), InstallerRecordState::Empty);
}

// A broken seal is a fault of test (exit 1) and a line of list --long, in the seal's words.
TEST(PackSeal, TestAndListSayWhenTheSealIsBroken) {
    TempDir dir;
    const std::string setup = dir / "setup";
    ASSERT_EQ(BuildSealed(dir, setup), 0);
    const std::string bytes = ReadHostFile(setup);
    WriteHostFile(dir / "appended", bytes + "\n");
    CommandResult tested = Pack("test " + ShellQuote(dir / "appended"));
    EXPECT_EQ(tested.exitCode, 1);
    EXPECT_TRUE(tested.output.ends_with(
        "0 faults\nSeal: sealed; the seal is broken: bytes were added at the end\n"))
        << tested.output;
    CommandResult listed = Pack("list --long " + ShellQuote(dir / "appended"));
    EXPECT_NE(
        listed.output.find("\nSeal: sealed; the seal is broken: bytes were added at the end\n"),
        std::string::npos)
        << listed.output;
}

// stamp renews a seal the file holds, so it covers what lies behind the stamped offset (here
// nothing), and leaves an unsealed stub unsealed.
TEST(PackSeal, StampRenewsASeal) {
    TempDir dir;
    const std::string setup = dir / "setup";
    ASSERT_EQ(BuildSealed(dir, setup), 0);
    ASSERT_EQ(Pack("stamp " + ShellQuote(setup)).exitCode, 0);
    const PayloadSeal renewed = RecordedSealOf(setup);
    EXPECT_EQ(renewed.Length, 0u);
    EXPECT_EQ(renewed.Digest, SealOfText("").Digest);
    WriteHostFile(dir / "stub", ReadHostFile(Stub));
    ASSERT_EQ(Pack("stamp " + ShellQuote(dir / "stub")).exitCode, 0);
    EXPECT_EQ(ReadHostFile(dir / "stub"), ReadHostFile(Stub));
}

// verify: an entry of another kind where a member's file belongs is "not a regular file".
TEST(PackSeal, VerifyNamesAnEntryThatIsNoFile) {
    TempDir dir;
    const std::string setup = dir / "setup";
    ASSERT_EQ(BuildSealed(dir, setup), 0);
    std::filesystem::create_directories(dir / "out/a.txt");
    CommandResult verified = Pack("verify " + ShellQuote(setup) + " " + ShellQuote(dir / "out"));
    EXPECT_EQ(verified.exitCode, 1);
    EXPECT_EQ(verified.output, "a.txt: not a regular file\nb.bin: missing\n");
}
