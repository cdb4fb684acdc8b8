// Writing and checking the seal in installer files. The archive is read back from the file
// itself, after everything that writes it has finished, so the seal covers the bytes as they
// will be read by the installer.
#include "pack/sealfile.h"

#include <vector>

#include "pack/hostfile.h"
#include "pack/recordfile.h"
#include "pack/stamp.h"
#include "pack/stubimage.h"

namespace {

// A seal source reading `file` from its current position.
SealSource FileSource(std::FILE* file, const std::string& path) {
    return [file, path](std::uint8_t* into, std::size_t count) {
        std::size_t got = std::fread(into, 1, count, file);
        if (got == 0 && std::ferror(file)) FailOnFile("read", path);
        return got;
    };
}

// Positions `file` at `offset`.
void SeekTo(std::FILE* file, const std::string& path, std::uint64_t offset, const char* what) {
    if (std::fseek(file, static_cast<long>(offset), SEEK_SET) != 0) FailOnFile(what, path);
}

// The record in the room at `roomAt` of an open installer; a damaged one cannot be sealed
// without losing what it held.
InstallerRecord RecordAt(std::FILE* file, const std::string& path, std::uint64_t roomAt) {
    std::vector<std::uint8_t> room = ReadBytesAt(file, path, roomAt, InstallerRecordRoom);
    InstallerRecord record;
    if (ParseInstallerRecord(room.data(), room.size(), record) == InstallerRecordState::Damaged) {
        throw PackError{path + " holds a damaged installer record; it cannot be sealed", ExitInput};
    }
    return record;
}

}  // namespace

std::optional<std::uint64_t> SealRoomOf(const StubImage& stub) {
    std::uint64_t roomAt = 0;
    if (!InstallerRoomOf(stub, roomAt)) return {};
    return roomAt;
}

void SealInstaller(std::FILE* out, const std::string& outPath, std::uint64_t roomAt,
                   std::uint64_t payloadOffset) {
    if (std::fflush(out) != 0) FailOnFile("write", outPath);
    InstallerRecord record = RecordAt(out, outPath, roomAt);
    SeekTo(out, outPath, payloadOffset, "read");
    const PayloadSeal seal = SealOf(FileSource(out, outPath));
    SetRecordField(record, RecordTag::Seal, EncodeSeal(seal));
    WriteInstallerRecord(out, outPath, roomAt, record);
}

void RenewSeal(const std::string& path) {
    InstallerRecord record;
    if (ReadInstallerRecordOf(path, record) != InstallerRecordState::Sound ||
        FindRecordField(record, RecordTag::Seal) == nullptr) {
        return;
    }
    std::uint64_t recordAt = 0;
    std::uint32_t payloadOffset = 0;
    if (!FindPayloadOffset(path, recordAt, payloadOffset)) return;
    const std::uint64_t roomAt = CheckedInstallerRecordRoom(path);
    std::uint64_t size = 0;
    HostFile file = OpenRegularFile(path, "r+b", "write", size);
    SealInstaller(file.get(), path, roomAt, payloadOffset);
    if (std::fflush(file.get()) != 0) FailOnFile("write", path);
}

SealVerdict SealVerdictOfFile(const std::string& path, std::uint64_t payloadOffset) {
    InstallerRecord record;
    const InstallerRecordState state = ReadInstallerRecordOf(path, record);
    PayloadSeal seal;
    SealVerdict verdict = SealVerdict::Unsealed;
    if (!RecordedSeal(record, state, seal, verdict)) return verdict;
    std::uint64_t size = 0;
    HostFile file = OpenRegularFile(path, "rb", "read", size);
    const std::uint64_t archiveSize = size > payloadOffset ? size - payloadOffset : 0;
    SeekTo(file.get(), path, payloadOffset, "read");
    return CheckSeal(seal, archiveSize, FileSource(file.get(), path));
}
