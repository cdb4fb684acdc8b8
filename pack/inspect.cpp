// Looking into an installer or a bare QV archive through the installer's own engine: a pass set
// up on the file at its archive's offset, with the line-oriented front end, so every message of
// the engine is one line on stderr. list walks the member headers (ListArchive), test decodes
// every member writing nothing (CheckArchive), verify walks the headers and compares each
// installed file, reached as the installer reaches it: no link below the directory is
// followed. No console is involved.
//
// State: none beyond the engine's own; each command sets up one pass and cleans it up.
#include "pack/inspect.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "pack/archivewriter.h"
#include "pack/branding.h"
#include "pack/lifebuild.h"
#include "pack/methoddeclaration.h"
#include "pack/recordfile.h"
#include "pack/sealfile.h"
#include "pack/stamp.h"
#include "payload/archive.h"
#include "payload/extract.h"
#include "payload/linefront.h"
#include "payload/output.h"
#include "payload/pass.h"
#include "payload/survey.h"
#include "payload/unixmode.h"
#include "platform/codepage.h"
#include "platform/dosfile.h"
#include "platform/dostime.h"
#include "platform/drives.h"
#include "platform/program.h"

namespace {

constexpr const char* ProgramName = "sfxpack";
constexpr const char* VerifyDrive = "SFX_DRIVE_C";
constexpr const char* VerifyDestDir = "C:\\";

// Reads up to `count` bytes at a file offset; fewer at the end.
std::string ReadAt(const std::string& path, std::int64_t offset, std::size_t count) {
    std::uint64_t size = 0;
    HostFile file = OpenRegularFile(path, "rb", "read", size);
    std::string bytes(count, '\0');
    if (std::fseek(file.get(), static_cast<long>(offset), SEEK_SET) != 0) return "";
    bytes.resize(std::fread(bytes.data(), 1, count, file.get()));
    return bytes;
}

bool IsArchiveStart(const std::string& head, const std::uint8_t* letters) {
    if (head.size() != 4) return false;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(head.data());
    return IsRecordMark(bytes, LocalHeaderMark, letters) ||
           IsRecordMark(bytes, CentralHeaderMark, letters);
}

// Where the archive of the file starts: 0 for a bare archive (with `zip` set for an ordinary
// .zip, where `zipToo` admits one), the stamped PayloadOffset for an installer.
std::int32_t LocateArchive(const std::string& path, bool zipToo, bool& zip) {
    const std::string head = ReadAt(path, 0, 4);
    zip = zipToo && IsArchiveStart(head, ZipSignatureLetters);
    if (zip || IsArchiveStart(head, SignatureLetters)) return 0;
    std::uint64_t recordAt = 0;
    std::uint32_t value = 0;
    std::uint64_t size = 0;
    OpenRegularFile(path, "rb", "read", size);
    if (FindPayloadOffset(path, recordAt, value) && value <= size && value <= 0x7FFFFFFF &&
        recordAt + PayloadOffsetRecordSize <= value) {
        return static_cast<std::int32_t>(value);
    }
    throw PackError{path + " is neither an installer nor a QV archive", ExitInput};
}

// Runs `walk` on a pass set up over the file's archive; a failed read of the file (which the
// engine raises as a run-time failure) becomes a PackError. Returns what the walk returned.
SurveyEnd RunSurvey(const std::string& path, bool checkOnly, MemberLines lines,
                    const std::function<SurveyEnd()>& walk, bool zipToo = false) {
    bool zip = false;
    const std::int32_t start = LocateArchive(path, zipToo, zip);
    Request = MakeRequest({.ArchivePath = path,
                           .ArchiveOffset = start,
                           .CheckOnly = checkOnly,
                           .ZipLetters = zip,
                           .FrontEnd = &LineFrontEnd(),
                           .DeclaredMethods = MethodsToDecode(path, start == 0)});
    StartLineFrontEnd(LineSettings{ProgramName, lines, false, false, ""});
    if (!BeginPass()) throw PackError{"not enough memory", ExitInput};
    SurveyEnd end = SurveyEnd::Damaged;
    RunProgram([&] { end = walk(); });
    EndPass();
    if (FailurePending()) {
        const int error = FailureHostError();
        ClearFailure();
        throw PackError{"cannot read " + path + ": " + std::strerror(error), ExitInput};
    }
    return end;
}

// Eight hexadecimal digits.
std::string Hex(std::uint32_t value) {
    return Hex8(value).substr(0, 8);
}

// The stamp as date and time.
std::string StampText(std::uint16_t date, std::uint16_t time) {
    return DosStampText(DosStamp{date, time});
}

// The CRC-32 of a regular host file, never through a link; false, with errno, when it cannot
// be read.
bool FileCrc(const std::string& hostPath, std::uint32_t& crc) {
    const int fd = open(hostPath.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(fdopen(fd, "rb"), std::fclose);
    if (!file) {
        close(fd);
        return false;
    }
    std::vector<std::uint8_t> block(1 << 16);
    crc = 0xFFFFFFFFu;
    for (std::size_t got; (got = std::fread(block.data(), 1, block.size(), file.get())) > 0;) {
        crc = CrcOverRun(crc, block.data(), got);
    }
    crc = ~crc;
    return !std::ferror(file.get());
}

// How the installed file differs from the current member: empty when it does not. The file is
// looked at as the installer leaves it: a link in its place is not followed.
std::string CompareInstalled(const std::string& hostPath) {
    struct stat st;
    if (lstat(hostPath.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return "missing";
        return std::string("cannot check: ") + std::strerror(errno);
    }
    if (S_ISLNK(st.st_mode)) return "a symbolic link, not the file";
    if (!S_ISREG(st.st_mode)) return "not a regular file";
    std::uint32_t crc = 0;
    if (!FileCrc(hostPath, crc)) return std::string("cannot check: ") + std::strerror(errno);
    std::string differences;
    auto note = [&](const std::string& what) {
        if (!differences.empty()) differences += "; ";
        differences += what;
    };
    if (static_cast<std::uint64_t>(st.st_size) != Header.UncompressedSize) {
        note("size " + std::to_string(st.st_size) + ", the archive says " +
             std::to_string(Header.UncompressedSize));
    }
    if (crc != Header.StoredCrc)
        note("CRC-32 " + Hex(crc) + ", the archive says " + Hex(Header.StoredCrc));
    // The installer gives a file the recorded permissions less the umask.
    std::uint16_t mode = 0;
    if (FindUnixMode(ExtraField, mode)) {
        auto wanted = static_cast<std::uint16_t>(mode & UnixPermissionBits & ~CreationMask());
        auto found = static_cast<std::uint16_t>(st.st_mode & UnixPermissionBits);
        if (found != wanted) {
            note("mode " + ModeText(UnixRegularFile | found) + ", the archive says " +
                 ModeText(UnixRegularFile | wanted));
        }
    }
    DosStamp stamp = HostTimeToDosStamp(st.st_mtime);
    if (stamp.date != Header.FileDate || stamp.time != Header.FileTime) {
        note("date and time " + StampText(stamp.date, stamp.time) + ", the archive says " +
             StampText(Header.FileDate, Header.FileTime));
    }
    return differences;
}

// The seal's line for an installer ("Seal: sealed; the seal holds"), with its verdict; none for
// a bare archive, which has no record to carry one.
bool SealLine(const std::string& path, std::string& line, SealVerdict& verdict) {
    bool zip = false;
    const std::int32_t start = LocateArchive(path, true, zip);
    if (start == 0) return false;
    verdict = SealVerdictOfFile(path, static_cast<std::uint64_t>(start));
    line = "Seal: " + SealVerdictText(verdict);
    return true;
}

// The line that says what the installer record holds of the product's life, when it holds any.
void PrintLifeLine(const std::string& path) {
    InstallerRecord record;
    if (ReadInstallerRecordOf(path, record) == InstallerRecordState::Damaged) {
        std::printf("Installer record: damaged\n");
        return;
    }
    if (HoldsProductLife(record))
        std::printf("%s\n", ProductLifeLine(ProductLifeOf(record)).c_str());
}

}  // namespace

int ListPayload(const std::string& path, bool namesOnly, bool table) {
    if (table) {
        bool zip = false;
        const bool bare = LocateArchive(path, true, zip) == 0;
        std::printf("%s\n", ProductLine(path, bare).c_str());
        std::string seal;
        SealVerdict verdict = SealVerdict::Unsealed;
        if (SealLine(path, seal, verdict)) std::printf("%s\n", seal.c_str());
        if (!bare) PrintLifeLine(path);
    }
    SurveyEnd end = RunSurvey(
        path, false, MemberLines::None,
        [&] {
            return PrintListing(ListingStyle{namesOnly, table});
        },
        true);
    return end == SurveyEnd::Complete ? ExitOk : ExitInput;
}

int TestPayload(const std::string& path) {
    bool zip = false;
    if (LocateArchive(path, false, zip) != 0) PrintLifeLine(path);
    SurveyEnd end = RunSurvey(path, true, MemberLines::Verdict, [] { return CheckArchive(); });
    const LineFaults& faults = LineFaultsSeen();
    int failed = faults.membersFailed + (end == SurveyEnd::Damaged ? 1 : 0);
    std::printf("%d member%s tested, %d fault%s\n", faults.membersEnded,
                faults.membersEnded == 1 ? "" : "s", failed, failed == 1 ? "" : "s");
    std::string seal;
    SealVerdict verdict = SealVerdict::Unsealed;
    if (SealLine(path, seal, verdict)) std::printf("%s\n", seal.c_str());
    return failed == 0 && !SealBroken(verdict) ? ExitOk : ExitFailed;
}

int VerifyPayload(const std::string& path, const std::string& dir) {
    setenv(VerifyDrive, dir.c_str(), 1);
    struct stat st;
    if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        throw PackError{dir + " is not a directory", ExitInput};
    int differing = 0;
    SurveyEnd end = RunSurvey(path, false, MemberLines::None, [&] {
        // Below DIR no link is followed, as an installation into it follows none.
        SetLinkBoundary(VerifyDestDir);
        return ListArchive([&] {
            std::string name = ShownName(MemberName, NameSet::Cp437);
            std::string hostPath;
            bool parentExists = false;
            std::uint16_t error = 0;
            std::string problem;
            if (!MemberNamePlaceable(MemberName)) {
                problem = "refused by the installer";
            } else if (PathPassesLink(VerifyDestDir + MemberName)) {
                problem = "reached through a symbolic link, which the installer refuses";
            } else if (!HostPathOf(VerifyDestDir + MemberName, hostPath, parentExists, error)) {
                problem = "missing";
            } else {
                problem = CompareInstalled(hostPath);
            }
            if (!problem.empty()) {
                std::printf("%s: %s\n", name.c_str(), problem.c_str());
                ++differing;
            }
        });
    });
    SetLinkBoundary("");
    if (end == SurveyEnd::Damaged) return ExitInput;
    return differing == 0 ? ExitOk : ExitFailed;
}

std::vector<std::string> ArchiveMemberNames(const std::string& path) {
    std::vector<std::string> names;
    SurveyEnd end = RunSurvey(path, false, MemberLines::None,
                              [&] { return ListArchive([&] { names.push_back(MemberName); }); });
    if (end == SurveyEnd::Damaged) throw PackError{path + ": the archive is damaged", ExitInput};
    return names;
}
