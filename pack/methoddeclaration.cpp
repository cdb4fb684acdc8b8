// Declaring the archive's methods in an installer's record, and the methods an inspection
// decodes. No state: each call reads what it needs from the files.
#include "pack/methoddeclaration.h"

#include <algorithm>

#include "decode/methods.h"
#include "pack/hostfile.h"
#include "pack/recordfile.h"
#include "pack/setupfile.h"
#include "pack/stubimage.h"
#include "payload/archive.h"
#include "payload/declaredmethods.h"
#include "platform/littleendian.h"

std::vector<std::uint8_t> ArchiveMethods(std::FILE* file, const std::string& name,
                                         std::uint64_t archiveAt) {
    const std::vector<std::uint8_t> known = DecodedMethods();
    std::vector<std::uint8_t> used;
    std::uint64_t at = archiveAt;
    for (;;) {
        std::uint8_t header[LocalHeaderSize];
        if (std::fseek(file, static_cast<long>(at), SEEK_SET) != 0) FailOnFile("read", name);
        if (std::fread(header, 1, sizeof header, file) != sizeof header) break;
        // Either letters: a bare archive taken with --archive is "QV", and so is what we wrote.
        if (!IsRecordMark(header, LocalHeaderMark) &&
            !IsRecordMark(header, LocalHeaderMark, ZipSignatureLetters)) {
            break;
        }
        const std::uint32_t method = ReadLe16(header + 8);
        if (method <= 0xFF && MethodDeclared(known, method)) {
            used.push_back(static_cast<std::uint8_t>(method));
        }
        at += LocalHeaderSize + std::uint64_t{ReadLe32(header + 18)} + ReadLe16(header + 26) +
              ReadLe16(header + 28);
    }
    if (std::ferror(file)) FailOnFile("read", name);
    std::sort(used.begin(), used.end());
    used.erase(std::unique(used.begin(), used.end()), used.end());
    return used;
}

void DeclareInstallerMethods(std::FILE* out, const std::string& setupPath, const StubImage& stub) {
    if (std::fflush(out) != 0) FailOnFile("write", setupPath);
    std::vector<std::uint8_t> methods = ArchiveMethods(out, setupPath, stub.payloadOffset);
    if (!methods.empty()) {
        const std::uint64_t roomAt = CheckedInstallerRoomOf(stub);
        InstallerRecord record;
        if (ParseInstallerRecord(stub.bytes.data() + roomAt, InstallerRecordRoom, record) ==
            InstallerRecordState::Damaged) {
            throw PackError{stub.path + " holds a damaged installer record", ExitInput};
        }
        DeclareMethods(record, methods);
        WriteInstallerRecord(out, setupPath, roomAt, record);
    }
    if (std::fseek(out, 0, SEEK_END) != 0) FailOnFile("write", setupPath);
}

std::vector<std::uint8_t> MethodsToDecode(const std::string& path, bool bareArchive) {
    if (bareArchive) return DecodedMethods();
    InstallerRecord record;
    ReadInstallerRecordOf(path, record);
    return DeclaredMethodsOf(record);
}
