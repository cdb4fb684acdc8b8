// The free-space estimate. Keeps no state between calls: one walk over the member headers
// gathers, for every member the request would install, its name and declared size (then sorted
// by the folded name, so that names the drive map takes for one are counted once), and the
// directories of the names; the destination's file system is then asked once. Only when the
// quick bound (every directory made, no file replaced) does not fit is each name looked up, to
// count what exists: the regular files replaced give their blocks back, but for the largest,
// which stands beside its successor until the rename.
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

// Names folded as the drive map compares them.
std::string Folded(std::string name) {
    for (char& c : name) c = FoldedChar(c);
    return name;
}

// A size rounded up to whole units of the file system.
std::uint64_t RoundUp(std::uint64_t size, std::uint64_t unit) {
    return (size + unit - 1) / unit * unit;
}

// What the walk gathers: each member's name as written and declared size, in archive order,
// the names' bytes one after another (a payload of 10,000 members takes some 25 bytes a member
// this way, where a map of strings took near 100), and the directories of the names. Names the
// drive map takes for one are sorted together by Settle, which keeps the last of each.
struct Members {
    struct File {
        std::uint32_t at;      // where the name's bytes begin in `names`
        std::uint32_t length;  // their count
        std::uint64_t size;    // the declared size
    };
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
    if (Header.Method != MethodStored && Header.Method != MethodShrunk) return false;
    for (std::uint16_t m = 1; m <= Request.MaskCount && m <= MaxMasks; ++m) {
        if (MatchesMask(Request.FileMasks[m], MemberName)) return true;
    }
    return false;
}

// Adds the current member to what the walk gathers.
void Gather(Members& members) {
    if (!WouldInstall()) return;
    members.files.push_back(Members::File{static_cast<std::uint32_t>(members.names.size()),
                                          static_cast<std::uint32_t>(MemberName.size()),
                                          Header.UncompressedSize});
    members.names += MemberName;
    for (std::size_t cut = MemberName.find('\\'); cut != std::string::npos;
         cut = MemberName.find('\\', cut + 1)) {
        members.directories.emplace(Folded(MemberName.substr(0, cut)), MemberName.substr(0, cut));
    }
}

}  // namespace

SpaceEstimate EstimateSpace() {
    SpaceEstimate estimate;
    Members members;
    const EngineFrontEnd* front = Request.FrontEnd;
    Request.FrontEnd = &Quiet;
    const SurveyEnd end = ListArchive([&] { Gather(members); });
    Request.FrontEnd = front;
    Settle(members);
    DiskRoom room;
    const std::string destination =
        Request.DestDir.empty() ? std::string(1, static_cast<char>('A' + GetCurrentDrive())) + ":\\"
                                : Request.DestDir;
    if (end != SurveyEnd::Complete || !DiskRoomOf(destination, room)) return estimate;
    estimate.known = true;
    estimate.bytesFree = room.freeBytes;
    estimate.entriesFree = room.freeEntries;
    const std::uint64_t unit = room.blockSize;
    std::uint64_t fileBytes = 0;
    for (const Members::File& file : members.files) fileBytes += RoundUp(file.size, unit);
    const std::uint64_t made =
        members.directories.size() + static_cast<std::uint64_t>(room.missingLevels);
    // The quick bound: every directory made and every file new.
    estimate.bytesNeeded = fileBytes + made * unit;
    estimate.entriesNeeded = members.files.size() + made;
    auto fits = [&] {
        return estimate.bytesNeeded <= estimate.bytesFree &&
               (!room.entriesCounted || estimate.entriesNeeded <= estimate.entriesFree);
    };
    if (fits()) return estimate;
    // Too much at first sight: what is there already is counted.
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
