// Looking into an installer or a bare QV archive through the installer's own engine: its
// PayloadStream opened at the archive's offset, ReadMemberHeader for the walk, ExtractMember with
// the unshrink decoder for the test. The engine runs on the headless console; it reports damage
// in its message box, whose five lines the console's idle hook copies from the grid before it
// answers the box with Enter, and a fatal stop ends "the program" by throwing ProgramEnd, which
// is caught here around each step, so one damaged member does not end the inspection.
//
// State: the file being inspected, where its archive starts, the box lines caught since the
// last look, and the position of the next local header counted from the archive's start.
#include "pack/inspect.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "decode/unshrink.h"
#include "installer/config.h"
#include "pack/archivewriter.h"
#include "pack/branding.h"
#include "pack/stamp.h"
#include "payload/archive.h"
#include "payload/extract.h"
#include "payload/output.h"
#include "payload/stream.h"
#include "platform/codepage.h"
#include "platform/console.h"
#include "platform/dosfile.h"
#include "platform/dostime.h"
#include "platform/drives.h"
#include "platform/headless.h"
#include "platform/memory.h"
#include "platform/program.h"
#include "screen/video.h"

namespace {

constexpr int BoxFirstRow = 19;  // the message box's five text rows
constexpr int BoxLastRow = 23;
constexpr int BoxFrameLeft = 4;  // the columns of its frame
constexpr int BoxFrameRight = 77;
constexpr std::uint8_t EnterKey = 13;
constexpr const char* NullDrive = "SFX_DRIVE_N";  // drive N: for the test's output
constexpr const char* NullOutput = "N:\\NULL";
constexpr const char* VerifyDrive = "SFX_DRIVE_C";
constexpr const char* VerifyDestDir = "C:\\";

struct InspectState {
    std::string path;        // the installer or archive (host path)
    std::int32_t start = 0;  // file offset of the archive's first byte
    std::string box;         // the lines of message boxes caught since the last look
    std::int64_t next = 0;   // where the next local header lies, from the archive's start
};

InspectState Inspect;

// True for the line characters of code page 437 that boxes are drawn with.
bool IsFrameCharacter(std::uint8_t ch) {
    return ch >= 0xB3 && ch <= 0xDA;
}

// The idle hook: while a message box waits, copy its lines and answer it with Enter.
void CatchMessageBox() {
    if (HeadlessPending() > 0) return;
    std::string text;
    for (int row = BoxFirstRow; row <= BoxLastRow; ++row) {
        // A long line runs over the frame; the frame's cells count only where they still hold it.
        std::string line = GridRow(row);
        for (int column : {BoxFrameLeft, BoxFrameRight}) {
            auto& cell = line[static_cast<std::size_t>(column - 1)];
            if (IsFrameCharacter(static_cast<std::uint8_t>(cell))) cell = ' ';
        }
        std::size_t first = line.find_first_not_of(' ');
        if (first == std::string::npos) continue;
        line = line.substr(first, line.find_last_not_of(' ') - first + 1);
        // The line that asks for a key says nothing about the fault.
        if (line.find("Press") != std::string::npos || line.find("PRESS") != std::string::npos)
            continue;
        if (!text.empty()) text += ' ';
        text += line;
    }
    if (!Inspect.box.empty()) Inspect.box += "; ";
    Inspect.box += Cp437ToUtf8(text);
    HeadlessPushKey(EnterKey);
}

// The box lines caught since the last call, and forgets them.
std::string TakeBoxText() {
    std::string text = std::move(Inspect.box);
    Inspect.box.clear();
    return text;
}

// Reads up to `count` bytes at a file offset; fewer at the end.
std::string ReadAt(const std::string& path, std::int64_t offset, std::size_t count) {
    HostFile file = OpenHostFile(path, "rb", "read");
    std::string bytes(count, '\0');
    if (std::fseek(file.get(), static_cast<long>(offset), SEEK_SET) != 0) return "";
    bytes.resize(std::fread(bytes.data(), 1, count, file.get()));
    return bytes;
}

bool IsArchiveStart(const std::string& head) {
    if (head.size() != 4) return false;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(head.data());
    return IsRecordMark(bytes, LocalHeaderMark) || IsRecordMark(bytes, CentralHeaderMark);
}

// Where the archive of the file starts: 0 for a bare archive, the stamped PayloadOffset for an
// installer.
std::int32_t LocateArchive(const std::string& path) {
    if (IsArchiveStart(ReadAt(path, 0, 4))) return 0;
    std::uint64_t recordAt = 0;
    std::uint32_t value = 0;
    std::error_code ec;
    std::uint64_t size = static_cast<std::uint64_t>(std::filesystem::file_size(path, ec));
    if (FindPayloadOffset(path, recordAt, value) && value <= size && value <= 0x7FFFFFFF &&
        recordAt + PayloadOffsetRecordSize <= value) {
        return static_cast<std::int32_t>(value);
    }
    throw PackError{path + " is neither an installer nor a QV archive", ExitInput};
}

// Starts the console, the toolkit and the two I/O buffers, once per process.
void StartEngine() {
    static bool started = false;
    if (started) return;
    std::string reason;
    if (!StartConsole(reason)) throw PackError{"cannot start the console: " + reason, ExitInput};
    InitScreenToolkit();
    IdleHook = CatchMessageBox;
    void* in = nullptr;
    void* out = nullptr;
    if (AllocParagraphs(in, IoBufferSize) != 0 || AllocParagraphs(out, IoBufferSize) != 0) {
        throw PackError{"not enough memory", ExitInput};
    }
    Stream.InBuffer = static_cast<std::uint8_t*>(in);
    Sink.OutBuffer = static_cast<std::uint8_t*>(out);
    started = true;
}

// Opens the payload stream at the archive's offset `from` bytes in.
void OpenAt(std::int64_t from) {
    SetPayloadStart(static_cast<std::int32_t>(Inspect.start + from));
    Inspect.next = from;
    try {
        OpenPayload();
    } catch (const ProgramEnd&) {
        throw PackError{"cannot read " + Inspect.path + ": " + TakeBoxText(), ExitInput};
    }
}

// Opens the file's archive for a walk.
void BeginWalk(const std::string& path) {
    Inspect.path = path;
    Inspect.start = LocateArchive(path);
    StartEngine();
    ArchivePath = path;
    OpenAt(0);
}

// How a step of the walk ended.
enum class Step { Member, End, Damaged };

// Reads the next local header; on damage, `why` says what the engine reported.
Step NextMember(std::string& why) {
    try {
        if (!ReadMemberHeader()) {
            // The walk ends at the central directory's first mark, or where the file ends.
            std::string mark = ReadAt(Inspect.path, Inspect.start + Inspect.next, 4);
            if (mark.size() == 4 && mark.compare(0, 2, "QV") == 0 && mark[2] == 1 && mark[3] == 2) {
                return Step::End;
            }
            why = "the archive ends without its central directory";
            return Step::Damaged;
        }
    } catch (const ProgramEnd&) {
        why = TakeBoxText();
        return Step::Damaged;
    }
    if (Header.CompressedSize < 0) {
        why = "the member " + Cp437ToUtf8(MemberName) + " claims 2 GiB or more of data";
        return Step::Damaged;
    }
    Inspect.next += LocalHeaderSize + Header.NameLength + Header.ExtraLength;
    return Step::Member;
}

// Passes over the current member's data.
void SkipMemberData() {
    Inspect.next += Header.CompressedSize;
    SkipPayload(Header.CompressedSize);
}

std::string MethodName(std::uint16_t method) {
    if (method == MethodStored) return "Stored";
    if (method == MethodShrunk) return "Shrunk";
    return "Method " + std::to_string(method);
}

// Eight hexadecimal digits.
std::string Hex(std::uint32_t value) {
    return Hex8(value).substr(0, 8);
}

std::string StampText(std::uint16_t date, std::uint16_t time) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", (date >> 9) + 1980,
                  (date >> 5) & 15, date & 31, time >> 11, (time >> 5) & 63, (time & 31) * 2);
    return text;
}

// The CRC-32 of a host file.
std::uint32_t FileCrc(const std::string& hostPath) {
    HostFile file = OpenHostFile(hostPath, "rb", "read");
    std::vector<std::uint8_t> block(1 << 16);
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t got; (got = std::fread(block.data(), 1, block.size(), file.get())) > 0;) {
        for (std::size_t i = 0; i < got; ++i) crc = CrcUpdate(block[i], crc);
    }
    if (std::ferror(file.get())) FailOnFile("read", hostPath);
    return ~crc;
}

// How an installed file differs from the current member: empty when it does not.
std::string CompareInstalled(const std::string& hostPath) {
    struct stat st;
    if (stat(hostPath.c_str(), &st) != 0) return "missing";
    std::string differences;
    auto note = [&](const std::string& what) {
        if (!differences.empty()) differences += "; ";
        differences += what;
    };
    if (static_cast<std::uint64_t>(st.st_size) != Header.UncompressedSize) {
        note("size " + std::to_string(st.st_size) + ", the archive says " +
             std::to_string(Header.UncompressedSize));
    }
    std::uint32_t crc = FileCrc(hostPath);
    if (crc != Header.StoredCrc)
        note("CRC-32 " + Hex(crc) + ", the archive says " + Hex(Header.StoredCrc));
    DosStamp stamp = HostTimeToDosStamp(st.st_mtime);
    if (stamp.date != Header.FileDate || stamp.time != Header.FileTime) {
        note("date and time " + StampText(stamp.date, stamp.time) + ", the archive says " +
             StampText(Header.FileDate, Header.FileTime));
    }
    return differences;
}

// Decodes the current member into the null device with the installer's extraction; empty when
// it decoded with its CRC, else what failed.
std::string DecodeMember() {
    if (Header.Method != MethodStored && Header.Method != MethodShrunk) {
        SkipMemberData();
        return "unknown compression method " + std::to_string(Header.Method);
    }
    std::int64_t after = Inspect.next + Header.CompressedSize;
    if (Header.Method == MethodShrunk && !UnshrinkSetup()) {
        UnshrinkRelease();
        SkipMemberData();
        return "not enough memory to decode it";
    }
    CreateForWrite(Sink.OutFile, NullOutput);
    if (!IoOk()) {
        UnshrinkRelease();
        throw PackError{"cannot open the null device", ExitInput};
    }
    Sink.OutPos = 1;
    TakeBoxText();
    std::string failure;
    try {
        ExtractMember();
        FlushOutput();
        Inspect.next = after;
    } catch (const ProgramEnd&) {
        // A fatal stop inside the decoder: go on at the next member's header.
        UnshrinkRelease();
        failure = TakeBoxText();
        if (failure.empty()) failure = "the decoder stopped";
        CloseFile(Sink.OutFile);
        IoResult();
        ClosePayload();
        OpenAt(after);
        return failure;
    }
    CloseFile(Sink.OutFile);
    IoResult();
    failure = TakeBoxText();
    // The extraction's own warning box says the same as this line, less plainly.
    if (Sink.RunningCrc != Header.StoredCrc) {
        failure = "CRC-32 " + Hex(Sink.RunningCrc) + ", the archive says " + Hex(Header.StoredCrc);
    }
    return failure;
}

}  // namespace

int ListPayload(const std::string& path) {
    BeginWalk(path);
    std::printf("%s\n", ProductLine(path, Inspect.start == 0).c_str());
    std::printf("Method    Packed        Size  Date       Time      CRC-32    Name\n");
    std::uint64_t packed = 0;
    std::uint64_t size = 0;
    int count = 0;
    std::string why;
    Step step;
    while ((step = NextMember(why)) == Step::Member) {
        std::printf("%-6s %9d %11u  %s  %s  %s\n", MethodName(Header.Method).c_str(),
                    Header.CompressedSize, Header.UncompressedSize,
                    StampText(Header.FileDate, Header.FileTime).c_str(),
                    Hex(Header.StoredCrc).c_str(), Cp437ToUtf8(MemberName).c_str());
        packed += static_cast<std::uint32_t>(Header.CompressedSize);
        size += Header.UncompressedSize;
        ++count;
        SkipMemberData();
    }
    std::printf("%-6s %9llu %11llu  %d member%s\n", "Total",
                static_cast<unsigned long long>(packed), static_cast<unsigned long long>(size),
                count, count == 1 ? "" : "s");
    if (step == Step::Damaged) throw PackError{path + ": " + why, ExitInput};
    return ExitOk;
}

int TestPayload(const std::string& path) {
    setenv(NullDrive, "/dev", 1);
    BeginWalk(path);
    int count = 0;
    int failed = 0;
    std::string why;
    Step step;
    while ((step = NextMember(why)) == Step::Member) {
        ++count;
        std::string name = Cp437ToUtf8(MemberName);
        std::string failure = DecodeMember();
        if (failure.empty()) {
            std::printf("OK      %s\n", name.c_str());
        } else {
            std::printf("FAILED  %s: %s\n", name.c_str(), failure.c_str());
            ++failed;
        }
    }
    if (step == Step::Damaged) {
        std::printf("FAILED  %s\n", why.c_str());
        ++failed;
    }
    std::printf("%d member%s tested, %d fault%s\n", count, count == 1 ? "" : "s", failed,
                failed == 1 ? "" : "s");
    return failed == 0 ? ExitOk : ExitFailed;
}

int VerifyPayload(const std::string& path, const std::string& dir) {
    setenv(VerifyDrive, dir.c_str(), 1);
    if (!std::filesystem::is_directory(dir))
        throw PackError{dir + " is not a directory", ExitInput};
    BeginWalk(path);
    int differing = 0;
    std::string why;
    Step step;
    while ((step = NextMember(why)) == Step::Member) {
        std::string name = Cp437ToUtf8(MemberName);
        std::string hostPath;
        bool parentExists = false;
        std::uint16_t error = 0;
        std::string problem;
        if (!HostPathOf(VerifyDestDir + MemberName, hostPath, parentExists, error) ||
            !std::filesystem::is_regular_file(hostPath)) {
            problem = "missing";
        } else {
            problem = CompareInstalled(hostPath);
        }
        if (!problem.empty()) {
            std::printf("%s: %s\n", name.c_str(), problem.c_str());
            ++differing;
        }
        SkipMemberData();
    }
    if (step == Step::Damaged) throw PackError{path + ": " + why, ExitInput};
    return differing == 0 ? ExitOk : ExitFailed;
}
