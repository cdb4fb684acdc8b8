// The installer record: rooms built byte by byte against the parser, every kind of damage, and
// the encoder's refusals.
#include "payload/installerrecord.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "decode/crc32.h"
#include "platform/littleendian.h"

namespace {

// A room whose body is `body`, with its length and CRC-32 as given (the true ones by default).
std::vector<std::uint8_t> Room(const std::vector<std::uint8_t>& body, int length = -1,
                               int crcDelta = 0) {
    // The room is created full size and zeroed, so the bytes after a short body are zero, as the
    // whole-room comparisons with the encoder's output need.
    std::vector<std::uint8_t> room(InstallerRecordRoom, 0);
    // A negative length stands for the body's real size. A given one changes only this field: the
    // body and its CRC-32 stay true, so a false length can be tested alone.
    StoreLe16(room.data(), length < 0 ? static_cast<std::uint32_t>(body.size())
                                      : static_cast<std::uint32_t>(length));
    // The checksum covers the body only, not the length before it. The running value starts at all
    // ones and is inverted at the end, and the delta is added after that, so a delta of 1 spoils a
    // correct checksum.
    StoreLe32(room.data() + 2,
              ~CrcOverRun(0xFFFFFFFFu, body.data(), body.size()) + static_cast<unsigned>(crcDelta));
    std::copy(body.begin(), body.end(), room.begin() + InstallerRecordHeaderSize);
    return room;
}

// A seal field (tag 1, four data bytes) and a manifest field (tag 5, one byte).
const std::vector<std::uint8_t> SealAndManifest = {1, 4, 0, 'a', 'b', 'c', 'd', 5, 1, 0, 1};

TEST(InstallerRecord, FieldsReadInTagOrder) {
    std::vector<std::uint8_t> room = Room(SealAndManifest);
    InstallerRecord record;
    ASSERT_EQ(ParseInstallerRecord(room.data(), room.size(), record), InstallerRecordState::Sound);
    ASSERT_EQ(record.Fields.size(), 2u);
    const RecordField* seal = FindRecordField(record, RecordTag::Seal);
    ASSERT_NE(seal, nullptr);
    EXPECT_EQ(seal->Data, (std::vector<std::uint8_t>{'a', 'b', 'c', 'd'}));
    const RecordField* manifest = FindRecordField(record, RecordTag::Manifest);
    ASSERT_NE(manifest, nullptr);
    EXPECT_EQ(manifest->Data, (std::vector<std::uint8_t>{1}));
    EXPECT_EQ(FindRecordField(record, RecordTag::Licence), nullptr);
    // Comparing whole rooms also holds the encoder to the same length, checksum and zero tail, not
    // just the same fields.
    EXPECT_EQ(EncodeInstallerRecord(record), room);
}

TEST(InstallerRecord, ZeroLengthIsNoRecord) {
    std::vector<std::uint8_t> room(InstallerRecordRoom, 0);
    InstallerRecord record;
    // The record starts with a field in it, so the Empty result has to come from the room and not
    // from the record passed in.
    SetRecordField(record, RecordTag::Run, {'x'});
    EXPECT_EQ(ParseInstallerRecord(room.data(), room.size(), record), InstallerRecordState::Empty);
    // No fields still encode to a full room of zeros, since the CRC-32 of no bytes is 0. An empty
    // vector is kept for refusals.
    EXPECT_EQ(EncodeInstallerRecord(InstallerRecord{}), room);
}

TEST(InstallerRecord, DamageOfEveryKind) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> room;
        // The number of bytes the parser is told it has. The vector behind it is always a full
        // room, so a cut is made by passing less.
        std::size_t size;
    };
    // From the field cut in its header onward, length and CRC-32 are correct, so only the checks
    // on the fields can refuse the room. In {1, 0, 0, 5, 1} the first field is complete with no
    // data, and the second has two of its three header bytes.
    const std::vector<Case> cases = {
        {"a room shorter than its header", Room(SealAndManifest), 5},
        {"a body longer than the room", Room(SealAndManifest, 0xFFFF), InstallerRecordRoom},
        {"a body longer than the bytes given", Room(SealAndManifest), 12},
        {"a CRC-32 off by one", Room(SealAndManifest, -1, 1), InstallerRecordRoom},
        {"a field cut in its header", Room({1, 0, 0, 5, 1}), InstallerRecordRoom},
        {"a field's data past the body", Room({1, 9, 0, 'a'}), InstallerRecordRoom},
        {"tags out of order", Room({5, 0, 0, 1, 0, 0}), InstallerRecordRoom},
        {"a tag twice", Room({2, 0, 0, 2, 0, 0}), InstallerRecordRoom},
        {"tag 0", Room({0, 0, 0}), InstallerRecordRoom},
        {"a tag this build does not know", Room({1, 0, 0, 99, 0, 0}), InstallerRecordRoom},
    };
    for (const Case& c : cases) {
        InstallerRecord record;
        SetRecordField(record, RecordTag::Run, {'x'});
        EXPECT_EQ(ParseInstallerRecord(c.room.data(), c.size, record),
                  InstallerRecordState::Damaged)
            << c.what;
        // Several of these rooms begin with a sound field, so a parser that replaced the record's
        // contents before checking the whole body would lose Run here.
        EXPECT_NE(FindRecordField(record, RecordTag::Run), nullptr) << c.what << ": left as it was";
    }
}

TEST(InstallerRecord, SetKeepsTagOrderAndReplaces) {
    InstallerRecord record;
    SetRecordField(record, RecordTag::Manifest, {1});
    SetRecordField(record, RecordTag::Seal, {1, 2});
    SetRecordField(record, RecordTag::Methods, {8});
    // A second Seal replaces the data {1, 2} with {3} and adds no field, so the count below stays
    // at three.
    SetRecordField(record, RecordTag::Seal, {3});
    ASSERT_EQ(record.Fields.size(), 3u);
    EXPECT_EQ(record.Fields[0].Tag, RecordTag::Seal);
    EXPECT_EQ(record.Fields[0].Data, (std::vector<std::uint8_t>{3}));
    EXPECT_EQ(record.Fields[1].Tag, RecordTag::Methods);
    EXPECT_EQ(record.Fields[2].Tag, RecordTag::Manifest);
    DropRecordField(record, RecordTag::Methods);
    EXPECT_EQ(FindRecordField(record, RecordTag::Methods), nullptr);

    std::vector<std::uint8_t> room = EncodeInstallerRecord(record);
    InstallerRecord back;
    ASSERT_EQ(ParseInstallerRecord(room.data(), room.size(), back), InstallerRecordState::Sound);
    ASSERT_EQ(back.Fields.size(), 2u);
    // With Methods dropped, Manifest moves from index 2 to index 1.
    EXPECT_EQ(back.Fields[1].Data, (std::vector<std::uint8_t>{1}));
}

TEST(InstallerRecord, EncoderRefusesWhatTheParserWould) {
    // The fields are listed directly because SetRecordField would put them in tag order and hide
    // the case.
    InstallerRecord outOfOrder{{{RecordTag::Run, {}}, {RecordTag::Seal, {}}}};
    EXPECT_TRUE(EncodeInstallerRecord(outOfOrder).empty());
    InstallerRecord tooBig;
    // One data byte more than the room holds after the record header and the field header.
    SetRecordField(
        tooBig, RecordTag::Licence,
        std::vector<std::uint8_t>(
            InstallerRecordRoom - InstallerRecordHeaderSize - InstallerFieldHeaderSize + 1, 'L'));
    EXPECT_TRUE(EncodeInstallerRecord(tooBig).empty());
    InstallerRecord justFits;
    SetRecordField(
        justFits, RecordTag::Licence,
        std::vector<std::uint8_t>(
            InstallerRecordRoom - InstallerRecordHeaderSize - InstallerFieldHeaderSize, 'L'));
    std::vector<std::uint8_t> room = EncodeInstallerRecord(justFits);
    // Here the two headers and the data fill the room to its last byte, which shows that the limit
    // itself is allowed.
    ASSERT_EQ(room.size(), InstallerRecordRoom);
    InstallerRecord back;
    EXPECT_EQ(ParseInstallerRecord(room.data(), room.size(), back), InstallerRecordState::Sound);
}

}  // namespace
