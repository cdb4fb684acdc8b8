// The embedded archive: the layout of its local headers, and ReadMemberHeader, which walks from
// one member to the next.
//
// The archive starts at PayloadOffset and runs to the end of the file: for each member a 30-byte
// local header, the name, the extra field and the data; then the central directory, whose first
// four bytes ("QV" 01 02) end the walk. Numbers are little-endian.
#pragma once

#include <cstdint>
#include <string>

constexpr std::uint8_t SignatureLetters[2] = {'Q', 'V'};
// The letters an ordinary .zip has in their place (the packer can write either).
constexpr std::uint8_t ZipSignatureLetters[2] = {'P', 'K'};
constexpr std::uint8_t LocalHeaderMark[2] = {3, 4};
constexpr std::uint8_t CentralHeaderMark[2] = {1, 2};
constexpr std::uint8_t EndRecordMark[2] = {5, 6};
constexpr int LocalHeaderSize = 30;
// The compression methods a member may be stored with.
constexpr std::uint16_t MethodStored = 0;
constexpr std::uint16_t MethodShrunk = 1;
constexpr int MaxNameLength = 255;
constexpr int MaxExtraLength = 255;

struct MemberHeader {
    std::uint16_t VersionNeeded;     // version needed to extract (read, not interpreted)
    std::uint16_t GeneralFlags;      // general-purpose flags (read, not interpreted)
    std::uint16_t Method;            // 0 stored, 1 shrunk
    std::uint16_t FileTime;          // DOS packed time of the last modification
    std::uint16_t FileDate;          // DOS packed date of the last modification
    std::uint32_t StoredCrc;         // CRC-32 of the uncompressed data
    std::int32_t CompressedSize;     // data bytes behind the name and extra field (signed count)
    std::uint32_t UncompressedSize;  // size of the extracted file (read, not interpreted)
    std::uint16_t NameLength;        // bytes of the member name
    std::uint16_t ExtraLength;       // bytes of the extra field
};

extern MemberHeader Header;     // the current member's local header
extern std::string MemberName;  // its name, with every "/" turned into "\"
extern std::string ExtraField;  // its extra field, never interpreted

// Whether four bytes are the signature letters (by default the installer's) followed by a
// record's mark.
bool IsRecordMark(const std::uint8_t* bytes, const std::uint8_t* mark,
                  const std::uint8_t* letters = SignatureLetters);

// The member's name as the line-oriented tools show it: "/" between components, and each code
// as its glyph (ShownName), so the whole name shows and nothing in it reaches the terminal raw.
std::string HostMemberName(const std::string& member);

// Reads the next member's local header, name and extra field; false at the end of the members.
// A header that cannot be read, or whose data cannot be walked (a size of 2^31 or more, data
// past the end of the file), stops the pass.
bool ReadMemberHeader();
// Whether the walk ended at the central directory's first mark (not at the end of the file).
bool CentralDirectoryReached();
