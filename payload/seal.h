// The payload's seal: the archive's length and its XXH3-128 digest, as sfxpack records them in
// the installer record's Seal field and as the installer checks them before it writes anything.
//
// The field's data is exactly SealDataSize bytes:
//
//   offset  size  field
//        0     8  the archive's length in bytes (from PayloadOffset to the file's end),
//                 little-endian
//        8    16  the XXH3-128 digest of those bytes (seed 0), in the library's canonical
//                 (big-endian) byte order
//
// The seal finds damage and missing or added bytes; it proves nothing about who made the file,
// since whoever can change the file can write a new seal.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "payload/installerrecord.h"

constexpr std::size_t SealDigestSize = 16;
constexpr std::size_t SealDataSize = 8 + SealDigestSize;
constexpr std::size_t SealBlockSize = 65536;  // the bytes the digest is fed at a time

struct PayloadSeal {
    std::uint64_t Length = 0;                         // the archive's length in bytes
    std::array<std::uint8_t, SealDigestSize> Digest;  // XXH3-128, canonical byte order
};

// The Seal field's data for `seal`.
std::vector<std::uint8_t> EncodeSeal(const PayloadSeal& seal);

// Reads a Seal field's data; false when it is not exactly SealDataSize bytes.
bool ParseSeal(const std::uint8_t* data, std::size_t size, PayloadSeal& seal);

// A source of the bytes to digest: fills up to `count` bytes of `into` and returns how many it
// gave, 0 at the end.
using SealSource = std::function<std::size_t(std::uint8_t* into, std::size_t count)>;
// Called after each block with the bytes digested so far.
using SealProgress = std::function<void(std::uint64_t done)>;

// The seal of at most `limit` bytes from `source` (its length is what the source gave), read
// in SealBlockSize blocks.
PayloadSeal SealOf(const SealSource& source, std::uint64_t limit = UINT64_MAX,
                   const SealProgress& progress = nullptr);

// What a file's seal says about the archive behind its stub.
enum class SealVerdict {
    Unsealed,       // the record holds no Seal field: nothing to check
    Holds,          // the length and the digest match
    RecordDamaged,  // the installer record (or its Seal field) cannot be read
    BytesMissing,   // the file ends before the sealed archive does
    BytesAdded,     // bytes follow the sealed archive's end
    DigestDiffers,  // the length matches, the bytes do not
};

// The seal an installer record holds: false with `verdict` Unsealed or RecordDamaged when it
// holds none that can be read.
bool RecordedSeal(const InstallerRecord& record, InstallerRecordState state, PayloadSeal& seal,
                  SealVerdict& verdict);

// Checks the archive against a recorded seal: `archiveSize` is the bytes from the payload's
// offset to the file's end, `source` gives them from the offset on. The sizes are compared
// first, so a file of the wrong size is refused without reading it.
SealVerdict CheckSeal(const PayloadSeal& seal, std::uint64_t archiveSize, const SealSource& source,
                      const SealProgress& progress = nullptr);

// The verdict in words, for a line of its own ("sealed; the seal holds").
std::string SealVerdictText(SealVerdict verdict);

// Whether a verdict forbids trusting the file: a seal that does not hold, or a record holding
// the seal that cannot be read.
bool SealBroken(SealVerdict verdict);
