// Finding, writing and reading the installer record's room in installer files, by its marker.
#include "pack/recordfile.h"

#include <string_view>
#include <vector>

#include "pack/hostfile.h"
#include "pack/stamp.h"

namespace {

constexpr std::string_view RecordMarker(InstallerRecordMarker, InstallerRecordMarkerSize);

}  // namespace

std::uint64_t CheckedInstallerRecordRoom(const std::string& stubPath) {
    std::uint64_t size = 0;
    HostFile file = OpenRegularFile(stubPath, "rb", "read", size);
    std::vector<std::uint64_t> found =
        MarkerOffsets(file.get(), stubPath, RecordMarker, true, size);
    if (found.size() != 1) {
        throw PackError{stubPath + " holds the installer record's marker " +
                            std::to_string(found.size()) +
                            " times; a stub of this sfxpack holds it exactly once",
                        ExitInput};
    }
    const std::uint64_t roomAt = found[0] + InstallerRecordMarkerSize;
    if (roomAt + InstallerRecordRoom > size) {
        throw PackError{stubPath + " ends inside its installer record", ExitInput};
    }
    return roomAt;
}

void WriteInstallerRecord(std::FILE* out, const std::string& outPath, std::uint64_t roomAt,
                          const InstallerRecord& record) {
    std::vector<std::uint8_t> room = EncodeInstallerRecord(record);
    if (room.empty()) {
        throw PackError{"the installer record for " + outPath + " does not fit its " +
                            std::to_string(InstallerRecordRoom) + " bytes",
                        ExitInput};
    }
    if (std::fseek(out, static_cast<long>(roomAt), SEEK_SET) != 0 ||
        std::fwrite(room.data(), 1, room.size(), out) != room.size() ||
        std::fseek(out, 0, SEEK_END) != 0) {
        FailOnFile("write", outPath);
    }
}

InstallerRecordState ReadInstallerRecordOf(const std::string& path, InstallerRecord& record) {
    std::uint64_t size = 0;
    HostFile file = OpenRegularFile(path, "rb", "read", size);
    std::vector<std::uint64_t> found = MarkerOffsets(file.get(), path, RecordMarker, false, size);
    if (found.empty()) return InstallerRecordState::Empty;
    std::vector<std::uint8_t> room(InstallerRecordRoom);
    if (std::fseek(file.get(), static_cast<long>(found[0] + InstallerRecordMarkerSize), SEEK_SET) !=
        0) {
        FailOnFile("read", path);
    }
    room.resize(std::fread(room.data(), 1, room.size(), file.get()));
    if (std::ferror(file.get())) FailOnFile("read", path);
    return ParseInstallerRecord(room.data(), room.size(), record);
}
