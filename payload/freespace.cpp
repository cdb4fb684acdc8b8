// The free-space estimate. Keeps no state between calls. The destination's file system is asked
// first; then one walk over the member headers sums, for every member the request would
// install, its declared size rounded to the file system's unit, and gathers the directories of
// the names. That bound (every directory made, every file new, a name met twice counted twice)
// mostly fits, and then nothing that grows with the member count was held. Where it does not,
// the archive is walked again with each name and size kept, sorted by the folded name so that
// names the drive map takes for one count once (the last of them); only when that bound does
// not fit either is each name looked up, to count what exists: the regular files replaced give
// their blocks back, but for the largest, which stands beside its successor until the rename.
#include "payload/freespace.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "decode/wildcard.h"
#include "payload/archive.h"
#include "payload/extract.h"
#include "payload/pass.h"
#include "payload/survey.h"
#include "platform/diskspace.h"
#include "platform/drives.h"

namespace {

// The front end of the walk: it shows nothing, since the installation reports whatever the
// walk could meet.
void QuietText(const std::string&) {}
void QuietBar(std::int32_t, std::int32_t) {}
void QuietMessage(const EngineMessage&) {}
void QuietMemberEnd(const std::string&, bool) {}
void QuietPassEnd() {}
constexpr EngineFrontEnd Quiet = {QuietText,    QuietBar,     QuietBar,       QuietMessage,
                                  QuietMessage, QuietMessage, QuietMemberEnd, QuietPassEnd};

// A letter as the drive map compares names: a-z as A-Z.
char FoldedChar(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// A size rounded up to whole units of the file system.
std::uint64_t RoundUp(std::uint64_t size, std::uint64_t unit) {
    return (size + unit - 1) / unit * unit;
}

// What a walk gathers: the sums over the members, the directories of the names, and where
// `keepNames` asks for them each member's name as written and declared size, in archive order,
// the names' bytes one after another (some 25 bytes a member, where a map of strings took near
// 100). Settle sorts the names the drive map takes for one together and keeps the last of each.
struct Members {
    struct File {
        std::uint32_t at;      // where the name's bytes begin in `names`
        std::uint32_t length;  // their count
        std::uint64_t size;    // the declared size
    };
    bool keepNames = false;   // the names and sizes are kept (else only summed)
    std::uint64_t unit = 1;   // the file system's unit the sums are rounded to
    std::uint64_t bytes = 0;  // the sizes of every member, each rounded up to `unit`
    std::uint64_t count = 0;  // and their count, a name met twice counted twice
    std::string names;
    std::vector<File> files;
    std::unordered_map<std::string, std::string> directories;  // folded -> as written

    // The name of a file as written.
    std::string_view Name(const File& file) const {
        return std::string_view(names).substr(file.at, file.length);
    }
};

// Whether `a` comes before `b` with a-z taken as A-Z.
bool FoldedLess(std::string_view a, std::string_view b) {
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        const char x = FoldedChar(a[i]);
        const char y = FoldedChar(b[i]);
        if (x != y) return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
    }
    return a.size() < b.size();
}

// Leaves one file for each name as the drive map compares them, the one latest in the archive.
void Settle(Members& members) {
    auto& files = members.files;
    std::sort(files.begin(), files.end(), [&](const Members::File& a, const Members::File& b) {
        const std::string_view x = members.Name(a);
        const std::string_view y = members.Name(b);
        if (FoldedLess(x, y)) return true;
        if (FoldedLess(y, x)) return false;
        return a.at < b.at;  // the archive's order among one name's members
    });
    std::size_t kept = 0;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const bool last =
            i + 1 == files.size() || FoldedLess(members.Name(files[i]), members.Name(files[i + 1]));
        if (last) files[kept++] = files[i];
    }
    files.resize(kept);
}

// Whether the request would install the current member (its name, method and masks).
bool WouldInstall() {
    if (!MemberNamePlaceable(MemberName)) return false;
    if (!MethodExtractable()) return false;
    for (std::uint16_t m = 1; m <= Request.MaskCount && m <= MaxMasks; ++m) {
        if (MatchesMask(Request.FileMasks[m], MemberName)) return true;
    }
    return false;
}

// Adds the current member to what the walk gathers.
void Gather(Members& members) {
    if (!WouldInstall()) return;
    members.bytes += RoundUp(Header.UncompressedSize, members.unit);
    ++members.count;
    for (std::size_t cut = MemberName.find('\\'); cut != std::string::npos;
         cut = MemberName.find('\\', cut + 1)) {
        members.directories.emplace(FoldName(MemberName.substr(0, cut)), MemberName.substr(0, cut));
    }
    if (!members.keepNames) return;
    members.files.push_back(Members::File{static_cast<std::uint32_t>(members.names.size()),
                                          static_cast<std::uint32_t>(MemberName.size()),
                                          Header.UncompressedSize});
    members.names += MemberName;
}

// One quiet walk over the member headers into `members`; false when it does not complete.
bool GatherMembers(Members& members) {
    const EngineFrontEnd* front = Request.FrontEnd;
    Request.FrontEnd = &Quiet;
    const SurveyEnd end = ListArchive([&] { Gather(members); });
    Request.FrontEnd = front;
    return end == SurveyEnd::Complete;
}

}  // namespace

SpaceEstimate EstimateSpace() {
    SpaceEstimate estimate;
    DiskRoom room;
    const std::string destination =
        Request.DestDir.empty() ? std::string(1, static_cast<char>('A' + GetCurrentDrive())) + ":\\"
                                : Request.DestDir;
    if (!DiskRoomOf(destination, room)) return estimate;
    const std::uint64_t unit = room.blockSize;
    // The first walk only sums, so that the estimate holds nothing that grows with the members.
    Members members;
    members.unit = unit;
    if (!GatherMembers(members)) return estimate;
    estimate.known = true;
    estimate.bytesFree = room.freeBytes;
    estimate.entriesFree = room.freeEntries;
    const std::uint64_t made =
        members.directories.size() + static_cast<std::uint64_t>(room.missingLevels);
    // The quick bound: every directory made and every file new.
    estimate.bytesNeeded = members.bytes + made * unit;
    estimate.entriesNeeded = members.count + made;
    auto fits = [&] {
        return estimate.bytesNeeded <= estimate.bytesFree &&
               (!room.entriesCounted || estimate.entriesNeeded <= estimate.entriesFree);
    };
    if (fits()) return estimate;
    // Too much at first sight: the walk again with the names kept, so that names the drive map
    // takes for one count once, the last of them.
    members = Members{};
    members.unit = unit;
    members.keepNames = true;
    if (!GatherMembers(members)) {
        estimate.enough = false;
        return estimate;
    }
    Settle(members);
    std::uint64_t fileBytes = 0;
    for (const Members::File& file : members.files) fileBytes += RoundUp(file.size, unit);
    estimate.bytesNeeded = fileBytes + made * unit;
    estimate.entriesNeeded = members.files.size() + made;
    if (fits()) return estimate;
    // Still too much: what is there already is counted.
    SetLinkBoundary(destination);
    std::uint64_t replaced = 0;
    std::uint64_t largest = 0;
    for (const Members::File& file : members.files) {
        const EntryRoom entry = LookUpEntry(destination + std::string(members.Name(file)));
        if (entry.exists && !entry.directory) --estimate.entriesNeeded;
        if (entry.regular) {
            replaced += entry.usedBytes;
            largest = std::max(largest, entry.usedBytes);
        }
    }
    for (const auto& [folded, written] : members.directories) {
        if (LookUpEntry(destination + written).directory) {
            --estimate.entriesNeeded;
            estimate.bytesNeeded -= unit;
        }
    }
    SetLinkBoundary("");
    // A file replaced whole stands beside its successor until the rename: the largest of them
    // is still needed at that moment.
    replaced -= largest;
    estimate.bytesNeeded -= std::min(replaced, estimate.bytesNeeded);
    estimate.enough = fits();
    estimate.bytesShort = estimate.bytesNeeded > estimate.bytesFree;
    return estimate;
}

std::string CountText(std::uint64_t count) {
    const std::string digits = std::to_string(count);
    std::string text;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) text += ',';
        text += digits[i];
    }
    return text;
}

std::string KilobyteText(std::uint64_t bytes, bool roundUp) {
    return CountText(roundUp ? (bytes + 1023) / 1024 : bytes / 1024) + " KB";
}
