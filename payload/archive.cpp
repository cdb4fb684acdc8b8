// The embedded archive: the walk from one member's local header to the next. `Header`,
// `MemberName` and `ExtraField` hold the member whose header was read last; numbers in the file
// are little-endian.
#include "payload/archive.h"

#include <algorithm>

#include "payload/plainfault.h"
#include "payload/request.h"
#include "payload/stream.h"
#include "platform/codepage.h"
#include "platform/littleendian.h"
#include "platform/paths.h"

MemberHeader Header = {};
std::string MemberName;
std::string ExtraField;

namespace {

// How the last walk ended.
struct WalkState {
    bool centralReached = false;  // the central directory's first mark was read
};

WalkState Walk;

}  // namespace

namespace {

// Reads `length` bytes of the stream as a text.
std::string ReadText(std::uint16_t length) {
    std::string text(length, '\0');
    ReadPayloadBytes(reinterpret_cast<std::uint8_t*>(text.data()), length);
    return text;
}

// The stop for a header that cannot be read: the box's text and the plain line's.
[[noreturn]] void HeaderStop(const std::string& message, const std::string& plain) {
    StopPass(WithPlain(PassMessage(EngineFault::ArchiveDamaged, "", "", message, "", "",
                                   "...Press Any Key to Exit..."),
                       plain));
}

// Stops when the member's data cannot be walked: a size of 2^31 or more, which no count
// takes down or skips, is named as such; data that would run past the end of the file stops as
// a cut archive does (the file was cut inside the member, or its header claims data the file
// does not hold). Nothing of the member is written, where the bytes that are not there would
// come out as 0xFF.
void CheckDataWithinTheFile() {
    if (Header.CompressedSize < 0) {
        StopPass(WithPlain(PassMessage(EngineFault::ArchiveDamaged, MemberName, "",
                                       "Invalid compressed size encountered!", "", "",
                                       "...Press Any Key to Exit..."),
                           "damaged: invalid compressed size"));
    }
    if (PayloadPosition() + Header.CompressedSize <= Stream.FileSize) return;
    HeaderStop("Missing or invalid local file header in " + Request.ArchivePath,
               "damaged: the archive ends inside " + MemberName);
}

}  // namespace

bool IsRecordMark(const std::uint8_t* bytes, const std::uint8_t* mark,
                  const std::uint8_t* letters) {
    return bytes[0] == letters[0] && bytes[1] == letters[1] && bytes[2] == mark[0] &&
           bytes[3] == mark[1];
}

bool ReadMemberHeader() {
    if (Stream.AtEnd) return false;
    Walk.centralReached = false;
    std::uint8_t raw[LocalHeaderSize];
    ReadPayloadBytes(raw, 4);
    const std::uint8_t* letters = Request.ZipLetters ? ZipSignatureLetters : SignatureLetters;
    if (IsRecordMark(raw, CentralHeaderMark, letters)) {
        Walk.centralReached = true;
        Stream.AtEnd = true;
        return false;
    }
    if (!IsRecordMark(raw, LocalHeaderMark, letters)) {
        HeaderStop("Missing or invalid local file header in " + Request.ArchivePath,
                   "damaged: missing or invalid local file header");
    }
    ReadPayloadBytes(raw + 4, LocalHeaderSize - 4);
    Header.VersionNeeded = ReadLe16(raw + 4);
    Header.GeneralFlags = ReadLe16(raw + 6);
    Header.Method = ReadLe16(raw + 8);
    Header.FileTime = ReadLe16(raw + 10);
    Header.FileDate = ReadLe16(raw + 12);
    Header.StoredCrc = ReadLe32(raw + 14);
    Header.CompressedSize = static_cast<std::int32_t>(ReadLe32(raw + 18));
    Header.UncompressedSize = ReadLe32(raw + 22);
    Header.NameLength = ReadLe16(raw + 26);
    Header.ExtraLength = ReadLe16(raw + 28);

    if (Header.NameLength > MaxNameLength) {
        HeaderStop("Filename of compressed file exceeds 255 characters!",
                   "damaged: a member's name is longer than 255 bytes");
    }
    MemberName = SlashToBackslash(ReadText(Header.NameLength));
    // The name is read before the extra field's length is looked at.
    if (Header.ExtraLength > MaxExtraLength) {
        HeaderStop("Extra field of compressed file exceeds 255 characters!",
                   "damaged: a member's extra field is longer than 255 bytes");
    }
    ExtraField = ReadText(Header.ExtraLength);
    CheckDataWithinTheFile();
    return true;
}

bool CentralDirectoryReached() {
    return Walk.centralReached;
}

std::string HostMemberName(const std::string& member) {
    std::string name = member;
    std::replace(name.begin(), name.end(), '\\', '/');
    return ShownName(name, NameSet::Cp437);
}
