// The installer record: what an installer built by sfxpack says about itself beyond the product's
// texts (the archive's seal, the methods it decodes, a licence, a program to run, a manifest).
// Like the product record it lives in a reserved, marked area of the program image, written by
// the packer into its copy of the stub, so the stub's size never changes; unlike it, it may be
// present whether or not the installer carries a product.
//
// The area: the marker (its text and a NUL), then InstallerRecordRoom bytes:
//
//   offset  size  field
//        0     2  body length L, little-endian; 0 means no record (the installer as built)
//        2     4  CRC-32 of the body, little-endian
//        6     L  body: fields, each a tag byte, a little-endian 16-bit data length N and N
//                 bytes of data; tags strictly increasing, so each appears at most once
//   6 + L     ..  zero bytes to the end of the room
//
// A record is sound when its length fits the room, its CRC-32 matches and its fields fill the
// body exactly in increasing tag order; what a field's data means is its reader's concern. A tag
// this build does not know makes the record damaged: the stub and its packer come from one
// build, and a field it cannot read may be one it must obey.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr char InstallerRecordMarker[24] = "TAVO-INSTALLER-RECORD-1";
constexpr std::size_t InstallerRecordMarkerSize = sizeof InstallerRecordMarker;
constexpr std::size_t InstallerRecordRoom = 32768;    // the bytes behind the marker
constexpr std::size_t InstallerRecordHeaderSize = 6;  // the body length and its CRC-32
constexpr std::size_t InstallerFieldHeaderSize = 3;   // a field's tag and data length

// The kinds of field, in the order a record holds them.
enum class RecordTag : std::uint8_t {
    Seal = 1,      // the archive's length and digest
    Methods = 2,   // the compression methods the installer decodes beyond stored and shrunk
    Licence = 3,   // the licence text the user must accept
    Run = 4,       // the program run after installing, and its arguments
    Manifest = 5,  // whether a manifest of the installed files is written
};
constexpr std::uint8_t LastRecordTag = static_cast<std::uint8_t>(RecordTag::Manifest);

// One field: its kind and its bytes.
struct RecordField {
    RecordTag Tag;                   // what the data means
    std::vector<std::uint8_t> Data;  // at most the room less the headers
};

// A whole record: its fields in increasing tag order (empty: no record).
struct InstallerRecord {
    std::vector<RecordField> Fields;
};

// What an installer record holds.
enum class InstallerRecordState {
    Empty,    // no record
    Sound,    // a record that passes every check
    Damaged,  // a record that fails one
};

// Reads the record from the room behind the marker (`size` bytes; fewer than the room is
// damage). Fills `record` only for a sound record.
InstallerRecordState ParseInstallerRecord(const std::uint8_t* room, std::size_t size,
                                          InstallerRecord& record);

// The room's InstallerRecordRoom bytes holding `record`: all zeros for a record without fields,
// empty when the fields are out of order, repeated, or do not fit.
std::vector<std::uint8_t> EncodeInstallerRecord(const InstallerRecord& record);

// The field of kind `tag`, or null.
const RecordField* FindRecordField(const InstallerRecord& record, RecordTag tag);

// Puts `data` in the record as its field of kind `tag`, replacing any such field and keeping the
// fields in tag order.
void SetRecordField(InstallerRecord& record, RecordTag tag, std::vector<std::uint8_t> data);

// Takes the field of kind `tag` out of the record, if it has one.
void DropRecordField(InstallerRecord& record, RecordTag tag);
