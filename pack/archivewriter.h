// The archive writer: local headers with each member's data, then the central directory and the
// end record, in the installer's "QV" form or as a plain "PK" zip.
//
// The archive is written into an open host file from the file's current position on (behind a
// stub when an installer is built); offsets inside the archive count from its first byte. Each
// member stored or shrunk is read from its host file in blocks and streamed out; one deflated or
// packed with LZMA is read whole and compressed in one call. Its local header is written first
// and its CRC-32 and sizes are filled in once the data is done, so nothing stands between the
// data and the next header. A member that shrinking would not make smaller (ShrinkOrStore) is
// written again, stored, over its shrunk data; one that deflate (Auto) or LZMA would not make
// smaller is stored.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "pack/hostfile.h"
#include "payload/archive.h"
#include "platform/dostime.h"

constexpr std::uint16_t ArchiveVersionNeeded = 10;     // 1.0: stored and shrunk
constexpr std::uint16_t DeflateVersionNeeded = 20;     // 2.0: deflate
constexpr std::uint16_t LzmaVersionNeeded = 63;        // 6.3: LZMA
constexpr std::uint16_t ArchiveVersionMadeBy = 11;     // 1.1, host 0 (DOS) in the upper byte
constexpr std::uint16_t UnixHost = 3 << 8;             // host 3 (Unix) in the upper byte
constexpr std::uint32_t ArchiveFileAttributes = 0x20;  // the archive bit
constexpr int CentralHeaderSize = 46;
constexpr int EndRecordSize = 22;
constexpr std::uint64_t MaxMemberSize = 0xFFFFFFFFull;  // sizes and offsets are 32-bit fields
constexpr std::uint32_t MaxMemberCount = 0xFFFF;        // the end record counts in 16 bits

// How the members are packed.
enum class PackMethod {
    Store,          // every member stored
    Shrink,         // every member shrunk
    ShrinkOrStore,  // shrunk where that makes it smaller, else stored
    Deflate,        // every member deflated
    Xz,             // LZMA at xz's preset 9 where that makes it smaller, else stored
    Auto,           // the smaller of stored and deflated
};

// One file to pack.
struct PackEntry {
    std::string hostPath;     // where to read it (UTF-8)
    std::string name;         // member name in code page 437, "/" between components
    DosStamp stamp;           // its modification date and time
    bool recordMode = false;  // record `mode` in an ASi Unix extra field
    std::uint16_t mode = 0;   // the file's type and permission bits
};

// What the central directory repeats about a member once it is written.
struct WrittenMember {
    std::string name;          // member name in code page 437
    std::uint16_t method;      // MethodStored, MethodShrunk, MethodDeflated or MethodLzma
    DosStamp stamp;            // date and time as in the local header
    std::uint32_t crc;         // CRC-32 of the data
    std::uint32_t packedSize;  // bytes of member data in the archive
    std::uint32_t size;        // bytes of the file
    std::uint32_t offset;      // its local header, counted from the archive's first byte
    bool text;                 // no control bytes but tab, line ends, form feed and Ctrl-Z
    std::string extra;         // the extra field, in the local header and the central directory
    bool recordsMode;          // the extra field records `mode`
    std::uint16_t mode;        // as recorded
};

// The checks a member name must pass before it is written; empty when it passes, else why not.
std::string MemberNameProblem(const std::string& name);

// Writes the archive of `entries` into `out` from its current position; `outName` names `out`
// in messages. Throws PackError. Returns the members as written.
std::vector<WrittenMember> WriteArchive(std::FILE* out, const std::string& outName,
                                        const std::vector<PackEntry>& entries, PackMethod method,
                                        bool zipSignature);
