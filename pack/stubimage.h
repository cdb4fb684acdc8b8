// The installer stub as sfxpack reads it: once, whole, into memory, with the places of the two
// records the packer cares about found in those bytes. Everything the packer checks and writes
// comes from this one reading, so the stub cannot change between the checks and the copy.
//
// `bytes` is the stub exactly as read; offsets are byte offsets into it (and so into the
// installer, whose first bytes are the stub's). The product record's room is filled in the
// copy of the bytes the installer is written from; the stub's size never changes.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "payload/productdata.h"

// Where a record's fixed-size room lies in the stub's bytes.
struct StubRoom {
    std::uint64_t at = 0;    // offset of the room's first byte (just behind its marker)
    std::uint64_t size = 0;  // bytes in the room
};

// One reading of a stub and what the packer found in it.
struct StubImage {
    std::string path;                  // where the stub was read, for messages
    dev_t device = 0;                  // the file read, to refuse writing over it
    ino_t inode = 0;                   //   (device and inode as it was opened)
    std::vector<std::uint8_t> bytes;   // the whole stub
    std::uint64_t offsetRecordAt = 0;  // where its PayloadOffset record's marker begins
    std::uint32_t payloadOffset = 0;   // the value stamped in the record: the stub's size
    std::size_t productMarkers = 0;    // how often the product record's marker occurs
    StubRoom productRoom;              // the room behind the marker (when it occurs once)
    std::size_t installerMarkers = 0;  // how often the installer record's marker occurs
    StubRoom installerRoom;            // the room behind the first of them
};

// Reads the stub at `stubPath` once and checks its PayloadOffset record: present, and stamped
// with the stub's own size. With `forProduct`, also checks that it holds the product record's
// marker exactly once with the whole room inside the file. Throws PackError otherwise.
StubImage ReadStubImage(const std::string& stubPath, bool forProduct);

// Writes the product's record into the room of the image's bytes. The image must have passed
// the product check; throws PackError (naming `outPath`) when the product is not sound.
void PlaceProductRecord(StubImage& image, const ProductData& product, const std::string& outPath);

struct InstallerRecord;

// Writes `record` into the installer record's room of the image's bytes. Throws PackError
// (naming `outPath`) when the stub has no such room or the record does not fit it.
void PlaceInstallerRecord(StubImage& image, const InstallerRecord& record,
                          const std::string& outPath);

// Where the installer record's room lies in the image, for the fields written once the archive
// stands (the seal); false for a stub without the record (one of an earlier build). Throws
// PackError for a stub that holds the marker more than once or ends inside the room.
bool InstallerRoomOf(const StubImage& image, std::uint64_t& roomAt);

// The same for a field that needs the room: throws PackError for a stub without it as well.
std::uint64_t CheckedInstallerRoomOf(const StubImage& image);

// Writes the image's bytes to `out` (the installer being written, at its start).
void WriteStubImage(std::FILE* out, const std::string& outPath, const StubImage& image);
