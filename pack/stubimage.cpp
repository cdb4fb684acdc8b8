// Reading a stub once and finding its records in memory. The PayloadOffset record is the first
// of its marker, as the installer finds it; the product record's marker must occur exactly once,
// so that the room written is the room the installer reads.
#include "pack/stubimage.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <string_view>

#include "pack/hostfile.h"
#include "pack/packprogress.h"
#include "pack/setupfile.h"
#include "pack/stamp.h"
#include "payload/installerrecord.h"
#include "payload/productrecord.h"
#include "platform/littleendian.h"

namespace {

constexpr std::size_t ReadBlockSize = 1 << 16;
constexpr std::string_view OffsetMarker(PayloadOffsetMarker, sizeof PayloadOffsetMarker);
constexpr std::string_view ProductMarker(ProductRecordMarker, ProductRecordMarkerSize);
constexpr std::string_view InstallerMarker(InstallerRecordMarker, InstallerRecordMarkerSize);

// The image's bytes as text, for finding markers.
std::string_view TextOf(const StubImage& image) {
    return {reinterpret_cast<const char*>(image.bytes.data()), image.bytes.size()};
}

// Reads the whole of an open file; its size on opening is only a hint, what is read counts.
std::vector<std::uint8_t> ReadWhole(std::FILE* file, const std::string& path,
                                    std::uint64_t sizeHint) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(static_cast<std::size_t>(sizeHint));
    std::vector<std::uint8_t> block(ReadBlockSize);
    for (;;) {
        std::size_t got = std::fread(block.data(), 1, block.size(), file);
        if (got == 0) {
            if (std::ferror(file)) FailOnFile("read", path);
            return bytes;
        }
        bytes.insert(bytes.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(got));
        if (bytes.size() > MaxInstallerSize) {
            throw PackError{path + " is too large for an installer stub", ExitInput};
        }
    }
}

// Finds the first PayloadOffset record and checks that it holds the stub's own size.
void CheckPayloadOffset(StubImage& image) {
    const std::string_view text = TextOf(image);
    const std::size_t at = text.find(OffsetMarker);
    if (at == std::string_view::npos || at + PayloadOffsetRecordSize > text.size()) {
        throw PackError{image.path + " is not an installer stub: it holds no PayloadOffset record",
                        ExitInput};
    }
    image.offsetRecordAt = at;
    image.payloadOffset = ReadLe32(image.bytes.data() + at + OffsetMarker.size());
    if (image.payloadOffset != image.bytes.size()) {
        throw PackError{image.path + " is a stub of the wrong size: it is " +
                            std::to_string(image.bytes.size()) +
                            " bytes but its PayloadOffset says " +
                            std::to_string(image.payloadOffset),
                        ExitInput};
    }
}

// Counts a record's markers in the image and notes the room of `roomSize` behind the first.
std::size_t FindRoom(const StubImage& image, std::string_view marker, std::size_t roomSize,
                     StubRoom& room) {
    const std::string_view text = TextOf(image);
    std::size_t markers = 0;
    for (std::size_t at = text.find(marker); at != std::string_view::npos;
         at = text.find(marker, at + 1)) {
        if (markers++ == 0) room = {at + marker.size(), roomSize};
    }
    return markers;
}

// Refuses a stub whose product room the packer could not fill as the installer reads it.
void CheckProductRoom(const StubImage& image) {
    CheckOneRoom(image.path, image.productMarkers, image.productRoom.at + image.productRoom.size,
                 image.bytes.size(), "product record", "a stub that takes --product");
}

}  // namespace

StubImage ReadStubImage(const std::string& stubPath, bool forProduct) {
    StubImage image;
    image.path = stubPath;
    std::uint64_t size = 0;
    HostFile file = OpenRegularFile(stubPath, "rb", "read", size);
    struct stat st;
    if (fstat(fileno(file.get()), &st) != 0) FailOnFile("read", stubPath);
    image.device = st.st_dev;
    image.inode = st.st_ino;
    if (size > MaxInstallerSize) {
        throw PackError{stubPath + " is too large for an installer stub", ExitInput};
    }
    image.bytes = ReadWhole(file.get(), stubPath, size);
    CheckPayloadOffset(image);
    image.productMarkers = FindRoom(image, ProductMarker, ProductRecordRoom, image.productRoom);
    image.installerMarkers =
        FindRoom(image, InstallerMarker, InstallerRecordRoom, image.installerRoom);
    if (forProduct) CheckProductRoom(image);
    return image;
}

void PlaceProductRecord(StubImage& image, const ProductData& product, const std::string& outPath) {
    CheckProductRoom(image);
    std::vector<std::uint8_t> room = EncodeProductRecord(product);
    if (room.empty() || room.size() != image.productRoom.size) {
        throw PackError{"the product for " + outPath + " is not sound", ExitInput};
    }
    std::copy(room.begin(), room.end(),
              image.bytes.begin() + static_cast<std::ptrdiff_t>(image.productRoom.at));
}

void PlaceInstallerRecord(StubImage& image, const InstallerRecord& record,
                          const std::string& outPath) {
    const std::uint64_t roomAt = CheckedInstallerRoomOf(image);
    std::vector<std::uint8_t> room = EncodeInstallerRecord(record);
    if (room.size() != InstallerRecordRoom) {
        throw PackError{"the installer record for " + outPath + " does not fit its " +
                            std::to_string(InstallerRecordRoom) + " bytes",
                        ExitInput};
    }
    std::copy(room.begin(), room.end(), image.bytes.begin() + static_cast<std::ptrdiff_t>(roomAt));
}

bool InstallerRoomOf(const StubImage& image, std::uint64_t& roomAt) {
    if (image.installerMarkers == 0) return false;
    roomAt = CheckedInstallerRoomOf(image);
    return true;
}

std::uint64_t CheckedInstallerRoomOf(const StubImage& image) {
    CheckOneRoom(image.path, image.installerMarkers,
                 image.installerRoom.at + image.installerRoom.size, image.bytes.size(),
                 "installer record", "a stub of this sfxpack");
    return image.installerRoom.at;
}

void WriteStubImage(std::FILE* out, const std::string& outPath, const StubImage& image) {
    if (std::fwrite(image.bytes.data(), 1, image.bytes.size(), out) != image.bytes.size()) {
        FailOnFile("write", outPath);
    }
    AdvancePackProgress(image.bytes.size());
}
