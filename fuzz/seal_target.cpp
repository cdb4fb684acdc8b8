// The seal target: the input is a seal's field data and an archive's bytes, read as the
// installer reads its own: byte 0 is the field's length n, byte 1 the largest step the source
// gives the digest at a time (0 for a whole block), then n bytes of field data (fewer where
// the input ends), then the archive. Whatever the bytes, nothing is read outside them, and:
//   - field data reads as a seal only at its exact size, and writes back as it was read;
//   - the record that carries the data gives the same seal, or says its seal is damaged;
//   - the check compares the sizes first: a length other than the archive's is bytes missing or
//     added, and a matching length holds exactly when the digests match;
//   - a seal made from the archive itself holds, fed in any steps, and one changed bit or one
//     byte more or less breaks it.
#include <algorithm>
#include <vector>

#include "fuzz/harness.h"
#include "fuzz/targets.h"
#include "payload/seal.h"

namespace {

constexpr std::size_t MaxSealInput = 4096;

// A source over `bytes` that gives at most `step` bytes a call.
SealSource SourceOver(const std::vector<std::uint8_t>& bytes, std::size_t step) {
    return [&bytes, step, at = std::size_t{0}](std::uint8_t* into, std::size_t count) mutable {
        std::size_t n = std::min({count, step, bytes.size() - at});
        std::copy_n(bytes.data() + at, n, into);
        at += n;
        return n;
    };
}

// Checks the verdict on `archive` against `seal` for what the sizes and digests say.
void CheckVerdict(const PayloadSeal& seal, const std::vector<std::uint8_t>& archive,
                  std::size_t step) {
    const SealVerdict verdict = CheckSeal(seal, archive.size(), SourceOver(archive, step));
    if (seal.Length > archive.size()) {
        FuzzCheck(verdict == SealVerdict::BytesMissing, "a short archive is not bytes missing");
    } else if (seal.Length < archive.size()) {
        FuzzCheck(verdict == SealVerdict::BytesAdded, "a long archive is not bytes added");
    } else {
        const bool same = SealOf(SourceOver(archive, step)).Digest == seal.Digest;
        FuzzCheck(verdict == (same ? SealVerdict::Holds : SealVerdict::DigestDiffers),
                  "the verdict does not follow the digests");
    }
}

}  // namespace

int FuzzSealCheck(const std::uint8_t* data, std::size_t size) {
    if (size > MaxSealInput) return -1;
    if (size < 2) return 0;
    const std::size_t fieldSize = std::min<std::size_t>(data[0], size - 2);
    const std::size_t step = data[1] == 0 ? SealBlockSize : data[1];
    // Copies of exactly their sizes, so a read past an end is a sanitizer report.
    const std::vector<std::uint8_t> field(data + 2, data + 2 + fieldSize);
    const std::vector<std::uint8_t> archive(data + 2 + fieldSize, data + size);

    PayloadSeal seal;
    const bool parsed = ParseSeal(field.data(), field.size(), seal);
    FuzzCheck(parsed == (field.size() == SealDataSize), "a seal read at the wrong size");
    if (parsed) FuzzCheck(EncodeSeal(seal) == field, "a seal does not write back as it was read");

    InstallerRecord record;
    SetRecordField(record, RecordTag::Seal, field);
    PayloadSeal recorded;
    SealVerdict verdict = SealVerdict::Holds;
    const bool found = RecordedSeal(record, InstallerRecordState::Sound, recorded, verdict);
    FuzzCheck(found == parsed, "the record's seal differs from its field's");
    if (!found) FuzzCheck(verdict == SealVerdict::RecordDamaged, "a bad field is not damage");
    if (parsed) {
        FuzzCheck(recorded.Length == seal.Length && recorded.Digest == seal.Digest,
                  "the record gives another seal");
        CheckVerdict(seal, archive, step);
    }

    const PayloadSeal own = SealOf(SourceOver(archive, step));
    FuzzCheck(own.Length == archive.size(), "the seal's length is not the archive's");
    FuzzCheck(
        CheckSeal(own, archive.size(), SourceOver(archive, SealBlockSize)) == SealVerdict::Holds,
        "the archive's own seal does not hold");
    if (!archive.empty()) {
        std::vector<std::uint8_t> changed = archive;
        changed[data[1] % changed.size()] ^= 0x10;
        FuzzCheck(
            CheckSeal(own, changed.size(), SourceOver(changed, step)) == SealVerdict::DigestDiffers,
            "a changed bit keeps the seal");
        std::vector<std::uint8_t> cut(archive.begin(), archive.end() - 1);
        FuzzCheck(CheckSeal(own, cut.size(), SourceOver(cut, step)) == SealVerdict::BytesMissing,
                  "a byte less keeps the seal");
    }
    std::vector<std::uint8_t> longer = archive;
    longer.push_back(0);
    FuzzCheck(CheckSeal(own, longer.size(), SourceOver(longer, step)) == SealVerdict::BytesAdded,
              "a byte more keeps the seal");
    return 0;
}
