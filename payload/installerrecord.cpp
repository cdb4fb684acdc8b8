// Reading and writing the installer record's room: the header (body length and CRC-32) and the
// body of tagged fields, walked in one order by both directions.
#include "payload/installerrecord.h"

#include <algorithm>

#include "decode/crc32.h"
#include "platform/littleendian.h"

namespace {

// The most body bytes the room holds.
constexpr std::size_t MaxBodyLength = InstallerRecordRoom - InstallerRecordHeaderSize;
// The header stores the body length in two bytes; the room leaves 32768 - 6 = 32762, so a larger
// room must still pass this check.
static_assert(MaxBodyLength <= 0xFFFF, "the body length is a 16-bit number");

// The CRC-32 of the body, as the header holds it.
std::uint32_t BodyCrc(const std::uint8_t* body, std::size_t length) {
    // The all-ones start and the final inversion are both done here, so reader and writer get the
    // same value only by going through this function.
    return ~CrcOverRun(0xFFFFFFFFu, body, length);
}

// Whether `tag` is one this build reads.
bool KnownTag(std::uint8_t tag) {
    // Zero is no tag, which lets both loops start with lastTag at 0 and accept any known tag
    // first.
    return tag >= 1 && tag <= LastRecordTag;
}

}  // namespace

InstallerRecordState ParseInstallerRecord(const std::uint8_t* room, std::size_t size,
                                          InstallerRecord& record) {
    if (size < InstallerRecordHeaderSize) return InstallerRecordState::Damaged;
    const std::size_t length = ReadLe16(room);
    const std::uint32_t crc = ReadLe32(room + 2);
    // Tested before the CRC, so an all-zero room counts as empty, not damaged.
    if (length == 0) return InstallerRecordState::Empty;
    // The subtraction cannot wrap, since size is already known to cover the header.
    if (length > MaxBodyLength || length > size - InstallerRecordHeaderSize)
        return InstallerRecordState::Damaged;
    const std::uint8_t* body = room + InstallerRecordHeaderSize;
    if (BodyCrc(body, length) != crc) return InstallerRecordState::Damaged;

    // Fields gather in a local, so the caller's record keeps its old contents on Empty or Damaged.
    InstallerRecord read;
    std::size_t at = 0;
    std::uint8_t lastTag = 0;
    while (at < length) {
        if (length - at < InstallerFieldHeaderSize) return InstallerRecordState::Damaged;
        const std::uint8_t tag = body[at];
        const std::size_t count = ReadLe16(body + at + 1);
        at += InstallerFieldHeaderSize;
        // In a 10-byte body, a first field with count 7 ends exactly at 10; count 8 would run past
        // the body and is damage.
        if (!KnownTag(tag) || tag <= lastTag || count > length - at)
            return InstallerRecordState::Damaged;
        read.Fields.push_back(
            {static_cast<RecordTag>(tag), std::vector<std::uint8_t>(body + at, body + at + count)});
        at += count;
        lastTag = tag;
    }
    record = std::move(read);
    return InstallerRecordState::Sound;
}

std::vector<std::uint8_t> EncodeInstallerRecord(const InstallerRecord& record) {
    // The six header bytes stay zero until the body is complete, as its length and CRC are known
    // only then.
    std::vector<std::uint8_t> room(InstallerRecordHeaderSize);
    std::uint8_t lastTag = 0;
    for (const RecordField& field : record.Fields) {
        const auto tag = static_cast<std::uint8_t>(field.Tag);
        if (!KnownTag(tag) || tag <= lastTag) return {};
        if (field.Data.size() > MaxBodyLength) return {};
        room.push_back(tag);
        room.resize(room.size() + 2);
        // The address is taken after the resize, which may move the buffer.
        StoreLe16(room.data() + room.size() - 2, static_cast<std::uint32_t>(field.Data.size()));
        room.insert(room.end(), field.Data.begin(), field.Data.end());
        if (room.size() > InstallerRecordRoom) return {};
        lastTag = tag;
    }
    const std::size_t length = room.size() - InstallerRecordHeaderSize;
    // Without fields the header stays zero, which ParseInstallerRecord reads as Empty.
    if (length > 0) {
        StoreLe16(room.data(), static_cast<std::uint32_t>(length));
        StoreLe32(room.data() + 2, BodyCrc(room.data() + InstallerRecordHeaderSize, length));
    }
    room.resize(InstallerRecordRoom, 0);
    return room;
}

// The pointer leads into record.Fields, so setting or dropping a field can invalidate it.
const RecordField* FindRecordField(const InstallerRecord& record, RecordTag tag) {
    for (const RecordField& field : record.Fields)
        if (field.Tag == tag) return &field;
    return nullptr;
}

void SetRecordField(InstallerRecord& record, RecordTag tag, std::vector<std::uint8_t> data) {
    DropRecordField(record, tag);
    // With tags 1 and 4 held, tag 3 goes before 4; with no higher tag it goes last. Size is not
    // checked until encoding.
    auto at = std::find_if(record.Fields.begin(), record.Fields.end(),
                           [tag](const RecordField& field) { return field.Tag > tag; });
    record.Fields.insert(at, RecordField{tag, std::move(data)});
}

void DropRecordField(InstallerRecord& record, RecordTag tag) {
    std::erase_if(record.Fields, [tag](const RecordField& field) { return field.Tag == tag; });
}
