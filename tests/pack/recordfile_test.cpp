// The installer record in real files: the built stub holds its marker once with an empty room,
// a record written into a copy of the stub reads back, and files without or with a damaged
// room say so.
#include "pack/recordfile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "pack/hostfile.h"
#include "tests/support/hostfile.h"

namespace {

const std::string Stub = std::string(TAVO_BUILD_DIR) + "/tavo-stub";

TEST(InstallerRecordFile, TheStubHoldsOneEmptyRoomAndACopyTakesARecord) {
    const std::uint64_t roomAt = CheckedInstallerRecordRoom(Stub);
    const std::string stub = ReadHostFile(Stub);
    EXPECT_EQ(stub.substr(roomAt, InstallerRecordRoom), std::string(InstallerRecordRoom, '\0'));
    InstallerRecord none;
    EXPECT_EQ(ReadInstallerRecordOf(Stub, none), InstallerRecordState::Empty);

    TempDir dir;
    const std::string copy = dir / "setup";
    WriteHostFile(copy, stub);
    InstallerRecord record;
    SetRecordField(record, RecordTag::Methods, {8, 95});
    {
        HostFile out = OpenHostFile(copy, "r+b", "write");
        WriteInstallerRecord(out.get(), copy, roomAt, record);
    }
    const std::string written = ReadHostFile(copy);
    ASSERT_EQ(written.size(), stub.size());
    EXPECT_EQ(written.substr(0, roomAt), stub.substr(0, roomAt));
    EXPECT_EQ(written.substr(roomAt + InstallerRecordRoom),
              stub.substr(roomAt + InstallerRecordRoom));
    InstallerRecord back;
    ASSERT_EQ(ReadInstallerRecordOf(copy, back), InstallerRecordState::Sound);
    ASSERT_NE(FindRecordField(back, RecordTag::Methods), nullptr);
    EXPECT_EQ(FindRecordField(back, RecordTag::Methods)->Data, (std::vector<std::uint8_t>{8, 95}));

    // One byte of the body changed: damage, never a record read as something else.
    std::string damaged = written;
    damaged[roomAt + InstallerRecordHeaderSize + InstallerFieldHeaderSize] ^= 1;
    WriteHostFile(copy, damaged);
    EXPECT_EQ(ReadInstallerRecordOf(copy, back), InstallerRecordState::Damaged);
}

TEST(InstallerRecordFile, AFileWithoutTheMarkerHoldsNoneAndIsNoStub) {
    TempDir dir;
    const std::string plain = dir / "plain";
    WriteHostFile(plain, "PK\x03\x04 not an installer");
    InstallerRecord record;
    EXPECT_EQ(ReadInstallerRecordOf(plain, record), InstallerRecordState::Empty);
    try {
        CheckedInstallerRecordRoom(plain);
        ADD_FAILURE() << "no error";
    } catch (const PackError& error) {
        EXPECT_EQ(error.message, plain +
                                     " holds the installer record's marker 0 times; a stub of "
                                     "this sfxpack holds it exactly once");
    }
}

}  // namespace
