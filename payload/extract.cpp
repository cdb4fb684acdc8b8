// Member extraction: one pass over the archive (ExtractPayload), one member at a time. A member
// whose name matches a mask is installed: its method is checked (and a shrunk member's decoder
// tables set up) before anything is created, then its file is created, filled, its CRC
// compared, and stamped, named and closed. Every other member is passed over. The member's data
// comes through the counted reader (payload/countedreader), which keeps the counts and the bars.
#include "payload/extract.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

#include "decode/codereader.h"
#include "decode/methods.h"
#include "decode/unshrink.h"
#include "decode/wildcard.h"
#include "payload/archive.h"
#include "payload/declaredmethods.h"
#include "payload/output.h"
#include "payload/plainfault.h"
#include "payload/request.h"
#include "platform/drives.h"

namespace {

constexpr std::uint8_t MissingByte = 0xFF;  // what a byte past the end of the file reads as

// Whether a member name holds a wildcard, which no mask can match as a name.
bool HoldsWildcard(std::string_view name) {
    return name.find_first_of("?*") != std::string_view::npos;
}

}  // namespace

NameRefusal MemberNameRefusal(std::string_view name) {
    if (name.starts_with('\\') || (name.size() >= 2 && name[1] == ':')) {
        return NameRefusal::Absolute;
    }
    if (name.find('\0') != std::string_view::npos) return NameRefusal::Nul;
    if (name.find(':') != std::string_view::npos) return NameRefusal::Colon;
    for (std::string_view rest = name;;) {
        const std::size_t cut = rest.find('\\');
        if (rest.substr(0, cut) == "..") return NameRefusal::DotDot;
        if (cut == std::string_view::npos) break;
        rest.remove_prefix(cut + 1);
    }
    if (HoldsWildcard(name)) return NameRefusal::Wildcard;
    // The last component names the file: empty, "." or only dots names none.
    const std::size_t last = name.rfind('\\');
    const std::string_view file = last == std::string_view::npos ? name : name.substr(last + 1);
    if (file.find_first_not_of('.') == std::string_view::npos) return NameRefusal::NoFileName;
    return NameRefusal::None;
}

bool MemberNamePlaceable(std::string_view name) {
    return MemberNameRefusal(name) == NameRefusal::None;
}

namespace {

// Reports a member the installer cannot extract and passes over its data. The action line
// names the member, as it does for a member whose extraction has begun.
void SkipMember(const std::string& firstLine, const std::string& plain) {
    const EngineFrontEnd& front = *Request.FrontEnd;
    front.ShowAction("Installing: " + MemberName);
    front.MessageWait(
        WithPlain(PassMessage(EngineFault::MemberSkipped, MemberName, firstLine, "", MemberName, "",
                              "Skipping file... Press Any Key to Continue.."),
                  plain));
    front.MemberEnd(MemberName, false);
    SkipPayload(Header.CompressedSize);
}

// The decoder of the member's method beyond stored and shrunk, when the installer declares it;
// null for every other method.
const MemberDecoder* DeclaredDecoder() {
    if (!MethodDeclared(Request.DeclaredMethods, Header.Method)) return nullptr;
    return MethodDecoder(Header.Method);
}

}  // namespace

bool MethodExtractable() {
    return Header.Method == MethodStored || Header.Method == MethodShrunk ||
           DeclaredDecoder() != nullptr;
}

namespace {

// Whether the member's method can be extracted, with its decoder set up. A member that cannot
// is reported and passed over here, before anything is created on the disk, so an existing file
// of its name stays as it was.
bool MethodReady() {
    if (!MethodExtractable()) {
        SkipMember("Unknown compression method used on: ",
                   "skipped: unknown compression method " + std::to_string(Header.Method));
        return false;
    }
    if (Header.Method == MethodStored) return true;
    const MemberDecoder* decoder = DeclaredDecoder();
    const MemberShape shape{Header.Method, Header.GeneralFlags,
                            static_cast<std::uint32_t>(Header.CompressedSize),
                            Header.UncompressedSize};
    if (decoder != nullptr ? decoder->setup(shape) : UnshrinkSetup()) return true;
    Request.Incomplete = true;
    SkipMember("Not enough memory available to install: ",
               "skipped: not enough memory to decode it");
    ReleaseMethodDecoders();
    return false;
}

// Copies a stored member's data into the output, completing it with 0xFF bytes when the file
// ends first. Bytes move in runs from buffer to buffer; a run never spans a block read, and
// ends where the output buffer is full, with its bars drawn before the buffer goes out, so the
// screen and the file look at those points as they would after byte by byte copying.
void CopyStoredMember() {
    if (MemberRunsOff()) {
        while (BytesLeft > 0) WriteOutputByte(static_cast<std::uint8_t>(ReadMemberByte()));
        return;
    }
    while (BytesLeft > 0) {
        std::int32_t run =
            static_cast<std::int32_t>(std::min<std::size_t>(BytesLeft, OutputRoom()));
        const bool fill = Stream.AtEnd;
        if (!fill) {
            if (Stream.InPos > Stream.InCount) {
                // The buffer is used up: one byte the ordinary way reads the next block.
                WriteOutputByte(static_cast<std::uint8_t>(ReadMemberByte()));
                continue;
            }
            run = std::min<std::int32_t>(run, Stream.InCount - Stream.InPos + 1);
        }
        DrawBarsForRun(run);
        CountOverallRead(run);
        BytesLeft -= run;
        if (fill) {
            WriteOutputFill(MissingByte, static_cast<std::size_t>(run));
        } else {
            const std::uint8_t* from = Stream.InBuffer + Stream.InPos - 1;
            Stream.InPos = static_cast<std::uint16_t>(Stream.InPos + run);
            WriteOutputRun(from, static_cast<std::size_t>(run));
        }
    }
}

// The plain line's words for the current member, refused by its name.
std::string RefusedNameText() {
    switch (MemberNameRefusal(MemberName)) {
        case NameRefusal::Nul:
            return "refused: the name holds a NUL byte";
        case NameRefusal::Wildcard:
            return "refused: the name holds \"?\" or \"*\"";
        case NameRefusal::NoFileName:
            return "refused: the name ends in an empty component or one of dots";
        case NameRefusal::None:
        case NameRefusal::Absolute:
        case NameRefusal::Colon:
        case NameRefusal::DotDot:
            break;
    }
    return "refused: the name leaves the destination";
}

// The message of a member whose file is not created: refused by its name (not `inside` the
// destination) or by what stands there, or not created by the system, with its error.
EngineMessage CouldNotOpenMessage(int hostError, bool inside) {
    const bool refused = !inside || DestinationRefuses(Request.DestDir + MemberName, hostError);
    std::string plain = "cannot create";
    if (!inside) {
        plain = RefusedNameText();
    } else if (hostError == ELOOP) {
        plain = "refused: a symbolic link is on its way";
    }
    // A link on the way is the installer's own rule, which no system error says.
    return WithPlain(
        PassMessage(refused ? EngineFault::MemberRefused : EngineFault::MemberCannotOpen,
                    MemberName, "Could not open " + MemberName + "!!", "", "", "", "Press ENTER.. ",
                    hostError == ELOOP ? 0 : hostError),
        plain);
}

}  // namespace

// One pass: every member of the archive, installed when its name matches a mask.
void ExtractPayload() {
    // Nothing found below the destination may send a write elsewhere. An empty DestDir is the
    // current directory of the current drive, which is its root.
    SetLinkBoundary(Request.DestDir.empty()
                        ? std::string(1, static_cast<char>('A' + GetCurrentDrive())) + ":\\"
                        : Request.DestDir);
    OpenPayload();
    while (ReadMemberHeader()) {
        // A name with a wildcard matches no mask reliably: it is refused, never passed over.
        bool wanted = HoldsWildcard(MemberName);
        for (std::uint16_t m = 1; m <= Request.MaskCount && m <= MaxMasks && !wanted; ++m) {
            wanted = MatchesMask(Request.FileMasks[m], MemberName);
        }
        if (wanted) {
            InstallMember();
        } else {
            SkipPayload(Header.CompressedSize);
        }
    }
    ClosePayload();
    SetLinkBoundary("");
    Request.FrontEnd->PassEnd();
}

// Installs the member whose header was just read, or reports why it cannot and skips it.
void InstallMember() {
    if (!MethodReady()) return;
    const bool inside = MemberNamePlaceable(MemberName);
    if (inside && CreateOutput()) {
        Request.FrontEnd->ShowAction("Installing: " + MemberName);
        const bool crcMatches = ExtractMember();
        const bool sound = crcMatches && !Faults.dataFault;
        // The file is complete, stamped, named and closed before a CRC warning can wait for a
        // key. Data that fails its CRC takes the name only where no file had it.
        const bool named = FinishOutput(crcMatches);
        if (!crcMatches) ReportMemberCrc();
        // A check also holds the data to the size the header declares.
        const bool sizeMatches = !Request.CheckOnly || Sink.Written == Header.UncompressedSize;
        if (!sizeMatches) ReportMemberSize();
        if (named) {
            Request.FrontEnd->MemberEnd(MemberName, sound && sizeMatches);
            return;
        }
        // The name could not be taken: as a file that could not be opened, after its data.
        Request.FrontEnd->CouldNotOpen(CouldNotOpenMessage(OutputCreateError(), true));
        Request.FrontEnd->MemberEnd(MemberName, false);
        return;
    }
    ReleaseMethodDecoders();
    Request.FrontEnd->CouldNotOpen(CouldNotOpenMessage(inside ? OutputCreateError() : 0, inside));
    Request.FrontEnd->MemberEnd(MemberName, false);
    SkipPayload(Header.CompressedSize);
}

// Fills the open output with the member's data (a shrunk member's tables are set up already)
// and completes its CRC register; true when it matches the stored CRC.
bool ExtractMember() {
    const MemberDecoder* decoder = DeclaredDecoder();
    assert(Header.Method == MethodStored || Header.Method == MethodShrunk || decoder != nullptr);
    Sink.RunningCrc = 0xFFFFFFFF;
    Faults.dataFault = false;
    BytesLeft = Header.CompressedSize;
    NeedFirstByte = true;
    if (Header.Method == MethodShrunk) {
        Unshrink();
        UnshrinkRelease();
    } else if (decoder != nullptr) {
        decoder->decode();
        decoder->release();
    } else {
        CopyStoredMember();
    }
    FlushOutput();  // the file complete, its register exact, before the comparison
    Sink.RunningCrc = ~Sink.RunningCrc;
    return Sink.RunningCrc == Header.StoredCrc;
}

// Reports a member, just checked, whose data gives another size than its header declares.
void ReportMemberSize() {
    Request.FrontEnd->MessageWait(
        WithPlain(PassMessage(EngineFault::MemberDataDamaged, MemberName,
                              "WARNING: File " + Request.DestDir + MemberName,
                              "declares " + std::to_string(Header.UncompressedSize) + " bytes!",
                              "Its data gives " + std::to_string(Sink.Written) + ".", "",
                              "Press any key to continue installation."),
                  "damaged: its data gives " + std::to_string(Sink.Written) +
                      " bytes, its header declares " + std::to_string(Header.UncompressedSize)));
}

// Reports the CRC mismatch of the member just finished.
void ReportMemberCrc() {
    Request.FrontEnd->MessageWait(WithPlain(
        PassMessage(EngineFault::CrcMismatch, MemberName,
                    "WARNING: File " + Request.DestDir + MemberName, "fails CRC check!",
                    "Stored CRC = " + Hex8(Header.StoredCrc),
                    " Calculated CRC = " + Hex8(Sink.RunningCrc),
                    "Press any key to continue installation."),
        "damaged: CRC " + PlainHex(Sink.RunningCrc) + ", expected " + PlainHex(Header.StoredCrc)));
}
