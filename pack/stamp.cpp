// Finding and stamping the PayloadOffset record. Files are scanned in blocks that overlap by a
// marker's length less one, so a marker across a block border is still found once.
#include "pack/stamp.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "pack/hostfile.h"
#include "platform/littleendian.h"

namespace {

constexpr std::size_t ScanBlockSize = 1 << 20;
// The array's size counts the closing NUL, so a match needs a zero byte right behind the text; the
// same text followed by anything else is not a marker.
constexpr std::size_t MarkerSize = sizeof PayloadOffsetMarker;
constexpr std::string_view OffsetMarker(PayloadOffsetMarker, MarkerSize);

}  // namespace

// Offsets come back in ascending order. The marker must not be empty, since the overlap is its
// length less one.
std::vector<std::uint64_t> MarkerOffsets(std::FILE* file, const std::string& path,
                                         std::string_view marker, bool all, std::uint64_t size) {
    std::vector<std::uint64_t> found;
    const std::size_t markerSize = marker.size();
    std::vector<char> block(ScanBlockSize + markerSize - 1);
    std::size_t kept = 0;          // bytes carried over from the previous block
    std::uint64_t blockStart = 0;  // file offset of block[0]
    std::uint64_t left = size;     // bytes of the file not read yet
    while (left > 0) {
        std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(ScanBlockSize, left));
        std::size_t got = std::fread(block.data() + kept, 1, want, file);
        if (got == 0) {
            if (std::ferror(file)) FailOnFile("read", path);
            break;
        }
        // A short read is no error: only what arrived is subtracted, and the loop asks for the
        // rest.
        left -= got;
        std::string_view view(block.data(), kept + got);
        // The search resumes one byte after a hit, not behind it, so occurrences that overlap are
        // counted too.
        for (std::size_t at = view.find(marker); at != std::string_view::npos;
             at = view.find(marker, at + 1)) {
            found.push_back(blockStart + at);
            if (!all) return found;
        }
        // One byte less than a marker is carried over, too little to report a hit twice. The
        // minimum matters when the bytes so far are fewer than that.
        kept = std::min(view.size(), markerSize - 1);
        // Source and target can overlap after a short read: with 30 bytes in view and 23 kept,
        // bytes 7 to 29 move to 0, hence memmove.
        std::memmove(block.data(), block.data() + view.size() - kept, kept);
        // With a 24-byte marker and a full first block, this becomes 1048576 - 23 = 1048553, so a
        // hit at 10 in the next view lies at 1048563.
        blockStart += view.size() - kept;
    }
    return found;
}

// The count is tested first because `roomEnd` means something only once a marker was found. A room
// ending exactly at the file's end passes.
void CheckOneRoom(const std::string& path, std::size_t markers, std::uint64_t roomEnd,
                  std::uint64_t fileSize, const std::string& record, const std::string& rule) {
    if (markers != 1) {
        throw PackError{path + " holds the " + record + "'s marker " + std::to_string(markers) +
                            " times; " + rule + " holds it exactly once",
                        ExitInput};
    }
    if (roomEnd > fileSize) throw PackError{path + " ends inside its " + record, ExitInput};
}

std::optional<std::vector<std::uint8_t>> RoomBehindMarker(const std::string& path,
                                                          std::string_view marker,
                                                          std::size_t roomSize) {
    std::uint64_t size = 0;
    HostFile file = OpenRegularFile(path, "rb", "read", size);
    std::vector<std::uint64_t> found = MarkerOffsets(file.get(), path, marker, false, size);
    if (found.empty()) return {};
    return ReadBytesAt(file.get(), path, found[0] + marker.size(), roomSize);
}

// Every check comes before the write, so a refused file keeps its bytes. The value overwrites four
// existing bytes, so the size it states stays true and stamping again gives the same result.
void StampPayloadOffset(const std::string& path) {
    std::uint64_t fileSize = 0;
    HostFile file = OpenRegularFile(path, "r+b", "read", fileSize);
    std::vector<std::uint64_t> found =
        MarkerOffsets(file.get(), path, OffsetMarker, true, fileSize);
    if (found.size() != 1) {
        throw PackError{path + " holds the PayloadOffset marker " + std::to_string(found.size()) +
                            " times; it must hold it exactly once",
                        2};
    }
    std::uint64_t size = fileSize;
    // This bound also keeps the seek offset below within a 32-bit long.
    if (size > 0x7FFFFFFF) {
        throw PackError{path + " is too large for a PayloadOffset", ExitInput};
    }
    if (found[0] + PayloadOffsetRecordSize > size) {
        throw PackError{path + " ends inside its PayloadOffset record", ExitInput};
    }
    // Lowest byte first: a size of 0x00012345 is stored as 45 23 01 00.
    std::uint8_t value[4] = {static_cast<std::uint8_t>(size), static_cast<std::uint8_t>(size >> 8),
                             static_cast<std::uint8_t>(size >> 16),
                             static_cast<std::uint8_t>(size >> 24)};
    // The seek is also what lets a stream last used for reading be written. Flushing here brings
    // out a failed write while it can still be reported.
    if (std::fseek(file.get(), static_cast<long>(found[0] + MarkerSize), SEEK_SET) != 0 ||
        std::fwrite(value, 1, 4, file.get()) != 4 || std::fflush(file.get()) != 0) {
        FailOnFile("write", path);
    }
}

bool FindPayloadOffset(const std::string& path, std::uint64_t& recordAt, std::uint32_t& value) {
    std::uint64_t size = 0;
    HostFile file = OpenRegularFile(path, "rb", "read", size);
    std::vector<std::uint64_t> found = MarkerOffsets(file.get(), path, OffsetMarker, false, size);
    if (found.empty()) return false;
    std::uint8_t bytes[4];
    if (std::fseek(file.get(), static_cast<long>(found[0] + MarkerSize), SEEK_SET) != 0 ||
        std::fread(bytes, 1, 4, file.get()) != 4) {
        return false;  // the file ends inside the record: no usable record
    }
    // The results are set only after all four bytes were read; on false the caller's variables are
    // untouched.
    recordAt = found[0];
    value = ReadLe32(bytes);
    return true;
}
