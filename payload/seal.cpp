// The seal's field data, and the XXH3-128 digest streamed over the archive's bytes. The digest
// comes from libxxhash; its state is made once a digest and fed SealBlockSize bytes at a time.
#include "payload/seal.h"

#include <xxhash.h>

#include <algorithm>
#include <memory>
#include <new>

#include "platform/littleendian.h"

namespace {

// The 64-bit length, little-endian.
void StoreLe64(std::uint8_t* bytes, std::uint64_t value) {
    // The low half goes first, so 0x0000000100000002 is stored as 02 00 00 00 01 00 00 00.
    StoreLe32(bytes, static_cast<std::uint32_t>(value));
    StoreLe32(bytes + 4, static_cast<std::uint32_t>(value >> 32));
}

std::uint64_t ReadLe64(const std::uint8_t* bytes) {
    // Each half is widened before the shift and the OR, since shifting a 32-bit value by 32 is
    // undefined.
    return static_cast<std::uint64_t>(ReadLe32(bytes)) |
           (static_cast<std::uint64_t>(ReadLe32(bytes + 4)) << 32);
}

// An XXH3 state, freed by the library that made it.
using DigestState = std::unique_ptr<XXH3_state_t, decltype(&XXH3_freeState)>;

}  // namespace

std::vector<std::uint8_t> EncodeSeal(const PayloadSeal& seal) {
    std::vector<std::uint8_t> data(SealDataSize);
    StoreLe64(data.data(), seal.Length);
    std::copy(seal.Digest.begin(), seal.Digest.end(), data.begin() + 8);
    return data;
}

bool ParseSeal(const std::uint8_t* data, std::size_t size, PayloadSeal& seal) {
    // The exact size is checked before any byte is read, so a refused field leaves `seal` as it
    // was.
    if (size != SealDataSize) return false;
    seal.Length = ReadLe64(data);
    std::copy(data + 8, data + SealDataSize, seal.Digest.begin());
    return true;
}

PayloadSeal SealOf(const SealSource& source, std::uint64_t limit, const SealProgress& progress) {
    // The library reports a failed allocation as null, which is turned into an exception here
    // before the state is used.
    DigestState state(XXH3_createState(), XXH3_freeState);
    if (!state) throw std::bad_alloc();
    XXH3_128bits_reset(state.get());
    std::vector<std::uint8_t> block(SealBlockSize);
    PayloadSeal seal;
    // `seal.Length` is also the running count. A limit of 0 reads nothing and yields the digest of
    // empty input.
    while (seal.Length < limit) {
        // The minimum is taken in 64 bits, so a limit of UINT64_MAX is not cut short where size_t
        // is narrower. With a limit of 100000, the requests are 65536 and then 34464 bytes if the
        // source fills each one.
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), limit - seal.Length));
        const std::size_t got = source(block.data(), want);
        // A short read is digested and the loop goes on; only a read of 0 ends it before the
        // limit.
        if (got == 0) break;
        XXH3_128bits_update(state.get(), block.data(), got);
        seal.Length += got;
        // Calling an empty std::function would throw, and the default argument gives an empty one.
        if (progress) progress(seal.Length);
    }
    XXH128_canonical_t canonical;
    // The canonical form has the same bytes on every host, so digests compare equal whatever the
    // machine's byte order.
    XXH128_canonicalFromHash(&canonical, XXH3_128bits_digest(state.get()));
    std::copy(canonical.digest, canonical.digest + SealDigestSize, seal.Digest.begin());
    return seal;
}

bool RecordedSeal(const InstallerRecord& record, InstallerRecordState state, PayloadSeal& seal,
                  SealVerdict& verdict) {
    // Damage is ruled out before the field is looked up, so a damaged record never passes for an
    // unsealed one.
    if (state == InstallerRecordState::Damaged) {
        verdict = SealVerdict::RecordDamaged;
        return false;
    }
    const RecordField* field = FindRecordField(record, RecordTag::Seal);
    if (field == nullptr) {
        verdict = SealVerdict::Unsealed;
        return false;
    }
    if (!ParseSeal(field->Data.data(), field->Data.size(), seal)) {
        verdict = SealVerdict::RecordDamaged;
        return false;
    }
    // `verdict` is left unset here: the caller gets it from CheckSeal, using the seal just filled
    // in.
    return true;
}

SealVerdict CheckSeal(const PayloadSeal& seal, std::uint64_t archiveSize, const SealSource& source,
                      const SealProgress& progress) {
    if (archiveSize < seal.Length) return SealVerdict::BytesMissing;
    if (archiveSize > seal.Length) return SealVerdict::BytesAdded;
    const PayloadSeal found = SealOf(source, seal.Length, progress);
    // The file may shrink while it is read: fewer bytes than its size said are missing ones.
    if (found.Length != seal.Length) return SealVerdict::BytesMissing;
    return found.Digest == seal.Digest ? SealVerdict::Holds : SealVerdict::DigestDiffers;
}

bool SealBroken(SealVerdict verdict) {
    // Named by the two exceptions, so a verdict added to the enum later counts as broken until it
    // is listed here.
    return verdict != SealVerdict::Unsealed && verdict != SealVerdict::Holds;
}

std::string SealVerdictText(SealVerdict verdict) {
    switch (verdict) {
        case SealVerdict::Unsealed:
            return "not sealed";
        case SealVerdict::Holds:
            return "sealed; the seal holds";
        case SealVerdict::RecordDamaged:
            return "the installer record holding the seal is damaged";
        case SealVerdict::BytesMissing:
            return "sealed; the seal is broken: bytes are missing from the end";
        case SealVerdict::BytesAdded:
            return "sealed; the seal is broken: bytes were added at the end";
        case SealVerdict::DigestDiffers:
            return "sealed; the seal is broken: the archive's bytes differ from those sealed";
    }
    return "";
}
