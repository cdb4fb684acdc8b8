// The listing and the check. They keep no state: the walk is the payload stream's, the member
// the archive's current header.
#include "payload/survey.h"

#include <algorithm>
#include <cstdio>

#include "decode/methods.h"
#include "payload/archive.h"
#include "payload/extract.h"
#include "payload/output.h"
#include "payload/pass.h"
#include "payload/plainfault.h"
#include "payload/stream.h"
#include "payload/unixmode.h"
#include "platform/codepage.h"
#include "platform/dostime.h"

namespace {

// An archive that ends without its central directory: the file was cut.
[[noreturn]] void CutShort() {
    StopPass(WithPlain(PassMessage(EngineFault::ArchiveDamaged, "", "",
                                   "The archive ends without its central directory.", "", "",
                                   "...Press Any Key to Exit..."),
                       "damaged: the archive ends without its central directory"));
}

// Runs a walk's body, turning a stop into its end; the archive is closed either way.
SurveyEnd Walk(const std::function<void()>& body) {
    try {
        OpenPayload();
        body();
        if (!CentralDirectoryReached()) CutShort();
    } catch (const PassStop& stop) {
        if (!stop.told) {
            Request.FrontEnd->FatalStop(
                WithPlain(PassMessage(EngineFault::ArchiveDamaged, "", "",
                                      "The archive cannot be read.", "", "", ""),
                          "damaged: the archive cannot be read"));
        }
        if (Stream.PayloadFile.fd >= 0) ClosePayload();
        return SurveyEnd::Damaged;
    }
    ClosePayload();
    Request.FrontEnd->PassEnd();
    return SurveyEnd::Complete;
}

// The current member's recorded mode as `ls -l` shows it; blank when none is recorded.
std::string RecordedModeText() {
    std::uint16_t mode = 0;
    return FindUnixMode(ExtraField, mode) ? ModeText(mode) : std::string(10, ' ');
}

}  // namespace

SurveyEnd ListArchive(const std::function<void()>& eachMember) {
    return Walk([&] {
        while (ReadMemberHeader()) {
            eachMember();
            SkipPayload(Header.CompressedSize);
        }
    });
}

SurveyEnd CheckArchive() {
    return Walk([] {
        while (ReadMemberHeader()) {
            const std::int64_t dataAt = PayloadPosition();
            try {
                InstallMember();
            } catch (const PassStop& stop) {
                if (stop.message.fault != EngineFault::MemberDataDamaged) throw;
                // The member is given up; the next one begins behind its data.
                ReleaseMethodDecoders();
                Request.FrontEnd->MemberEnd(MemberName, false);
                RepositionPayload(dataAt + Header.CompressedSize);
            }
        }
    });
}

SurveyEnd PrintListing(const ListingStyle& style) {
    if (style.table && !style.namesOnly) {
        std::printf(
            "Method    Packed        Size  Date       Time      CRC-32    Mode        Name\n");
    }
    std::uint64_t packed = 0;
    std::uint64_t size = 0;
    int count = 0;
    SurveyEnd end = ListArchive([&] {
        std::string name = HostMemberName(MemberName);
        if (style.namesOnly) {
            std::printf("%s\n", name.c_str());
        } else {
            std::printf("%-6s %9d %11u  %s  %s  %-10s  %s\n", MethodLabel(Header.Method).c_str(),
                        Header.CompressedSize, Header.UncompressedSize,
                        DosStampText(DosStamp{Header.FileDate, Header.FileTime}).c_str(),
                        Hex8(Header.StoredCrc).substr(0, 8).c_str(), RecordedModeText().c_str(),
                        name.c_str());
        }
        packed += static_cast<std::uint32_t>(Header.CompressedSize);
        size += Header.UncompressedSize;
        ++count;
    });
    if (style.table && !style.namesOnly) {
        std::printf("%-6s %9llu %11llu  %d member%s\n", "Total",
                    static_cast<unsigned long long>(packed), static_cast<unsigned long long>(size),
                    count, count == 1 ? "" : "s");
    }
    std::fflush(stdout);
    return end;
}
