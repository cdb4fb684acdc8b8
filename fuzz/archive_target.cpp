// The two archive targets: one extraction pass over an archive of the fuzzer's making, and over
// an archive whose only member is shrunk data of the fuzzer's making. The pass declares every
// method the decoders know, so deflate, LZMA and xz members are decoded too. A pass installs into
// C:\OUT\ on the scratch drive with the one mask "*.*", as the installer's pass does; every box
// is answered with Enter and every console line read with an empty line. Stops and program ends
// are normal outcomes. After each pass what it wrote is removed, so the drive never grows.
#include <filesystem>
#include <string>
#include <string_view>

#include "decode/methods.h"
#include "fuzz/harness.h"
#include "fuzz/targets.h"
#include "installer/config.h"
#include "payload/archive.h"
#include "payload/extract.h"
#include "payload/output.h"
#include "payload/pass.h"
#include "payload/stream.h"
#include "platform/console.h"
#include "platform/program.h"
#include "screen/windows.h"
#include "tests/support/archivebuild.h"

namespace {

// Inputs beyond these sizes are refused; the fuzzers' -max_len keeps them well below.
constexpr std::size_t MaxArchiveInput = 1 << 16;
constexpr std::size_t MaxShrunkInput = 1 << 14;
// The most data one member may claim decoded: a deflate, LZMA or xz member may decode to as
// much as its header says. Its packed size needs no bound: data claimed past the end of the
// file stops the pass as a cut archive before anything of the member is written.
constexpr std::uint32_t MaxMemberBytes = 1 << 20;
constexpr std::size_t UncompressedSizeOffset = 22;  // of the field in the local header
constexpr char DestinationName[] = "OUT";
constexpr char Destination[] = "C:\\OUT\\";
constexpr char EveryMember[] = "*.*";
constexpr char ShrunkMemberName[] = "FUZZ.BIN";

std::uint32_t LittleEndian32(std::string_view bytes) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<std::uint8_t>(bytes[i]);
    return value;
}

// Whether a local header in the archive claims more decoded data than a run may write. Every
// header the walk can reach starts with the local header's mark, so looking behind every place
// the mark occurs is enough. A size field cut by the end of the input reads as 0xFF bytes, a
// count of 2^31 or more, which the pass refuses itself.
bool ClaimsHugeMember(std::string_view archive) {
    const char mark[] = {
        static_cast<char>(SignatureLetters[0]), static_cast<char>(SignatureLetters[1]),
        static_cast<char>(LocalHeaderMark[0]), static_cast<char>(LocalHeaderMark[1])};
    std::string_view localMark(mark, sizeof mark);
    for (std::size_t at = archive.find(localMark); at != std::string_view::npos;
         at = archive.find(localMark, at + 1)) {
        if (at + UncompressedSizeOffset + 4 > archive.size()) break;
        if (LittleEndian32(archive.substr(at + UncompressedSizeOffset, 4)) > MaxMemberBytes) {
            return true;
        }
    }
    return false;
}

// Checks that the pass wrote nothing on drive C: beside the destination directory: member names
// that try to leave it must not get out.
void CheckNothingBesideDestination() {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(ScratchDriveC(), error)) {
        FuzzCheck(entry.path().filename() == DestinationName,
                  "a member was written outside the destination directory");
    }
    FuzzCheck(!error, "drive C: cannot be listed");
}

// One extraction pass over `archive`, then the checks of what a pass must leave behind.
void RunPass(std::string_view archive) {
    BeginRun();
    UseArchiveBytes(archive);
    std::string destination = ScratchDriveC() + "/" + DestinationName;
    std::error_code error;
    std::filesystem::create_directory(destination, error);
    BeginEnginePass();
    Request.DestDir = Destination;
    Request.MaskCount = 1;
    Request.FileMasks[1] = EveryMember;
    Request.DeclaredMethods = DecodedMethods();
    // A member can ask for one console line at most, and it takes a local header at least.
    QueueSpareEnters(archive.size() / LocalHeaderSize + 2);

    bool finished = false;
    try {
        ExtractPayload();
        finished = true;
    } catch (const PassStop&) {
        // The engine stopped the pass: a normal outcome here.
    } catch (const ProgramEnd&) {
        // A run-time failure ended the program: a normal outcome here too.
    }
    FuzzCheck(!ConsoleGone(), "a key wait went unanswered");
    EndRun(finished);
    CheckNothingBesideDestination();
    std::filesystem::remove_all(destination, error);
    FuzzCheck(!error, "the destination directory cannot be removed");
}

}  // namespace

int FuzzArchiveWalk(const std::uint8_t* data, std::size_t size) {
    std::string_view archive(reinterpret_cast<const char*>(data), size);
    if (size > MaxArchiveInput || ClaimsHugeMember(archive)) return -1;
    RunPass(archive);
    return 0;
}

int FuzzUnshrink(const std::uint8_t* data, std::size_t size) {
    if (size > MaxShrunkInput) return -1;
    // What the data expands to is not known, so the member carries the CRC of empty data and
    // the CRC warning that usually follows is part of the run.
    std::string codes(reinterpret_cast<const char*>(data), size);
    RunPass(BuildArchive({ShrunkMember(ShrunkMemberName, codes, "")}));
    return 0;
}
