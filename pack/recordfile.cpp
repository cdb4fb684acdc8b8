// Finding, writing and reading the installer record's room in installer files, by its marker.
#include "pack/recordfile.h"

#include <optional>
#include <string_view>
#include <vector>

#include "pack/hostfile.h"
#include "pack/stamp.h"

namespace {

constexpr std::string_view RecordMarker(InstallerRecordMarker, InstallerRecordMarkerSize);
constexpr const char* InstallerRoomRule = "a stub of this sfxpack";

}  // namespace

std::uint64_t CheckedInstallerRecordRoom(const std::string& stubPath) {
    std::uint64_t size = 0;
    HostFile file = OpenRegularFile(stubPath, "rb", "read", size);
    std::vector<std::uint64_t> found =
        MarkerOffsets(file.get(), stubPath, RecordMarker, true, size);
    const std::uint64_t roomAt = found.empty() ? 0 : found[0] + InstallerRecordMarkerSize;
    CheckOneRoom(stubPath, found.size(), roomAt + InstallerRecordRoom, size, "installer record",
                 InstallerRoomRule);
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
    std::optional<std::vector<std::uint8_t>> room =
        RoomBehindMarker(path, RecordMarker, InstallerRecordRoom);
    if (!room) return InstallerRecordState::Empty;
    return ParseInstallerRecord(room->data(), room->size(), record);
}
