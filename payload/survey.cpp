// The listing and the check. They keep no state: the walk is the payload stream's, the member
// the archive's current header.
#include "payload/survey.h"

#include "decode/unshrink.h"
#include "payload/archive.h"
#include "payload/extract.h"
#include "payload/pass.h"
#include "payload/stream.h"

namespace {

// An archive that ends without its central directory: the file was cut.
[[noreturn]] void CutShort() {
    StopPass(PassMessage(EngineFault::ArchiveDamaged, "", "",
                         "The archive ends without its central directory.", "", "",
                         "...Press Any Key to Exit..."));
}

// A size the walk cannot count.
void CheckSize() {
    if (Header.CompressedSize >= 0) return;
    StopPass(PassMessage(EngineFault::ArchiveDamaged, MemberName, "",
                         "Invalid compressed size encountered!", "", "",
                         "...Press Any Key to Exit..."));
}

// Runs a walk's body, turning a stop into its end; the archive is closed either way.
SurveyEnd Walk(const std::function<void()>& body) {
    try {
        OpenPayload();
        body();
        if (!CentralDirectoryReached()) CutShort();
    } catch (const PassStop& stop) {
        if (!stop.told) {
            Request.FrontEnd->FatalStop(PassMessage(EngineFault::ArchiveDamaged, "", "",
                                                    "The archive cannot be read.", "", "", ""));
        }
        if (Stream.PayloadFile.fd >= 0) ClosePayload();
        return SurveyEnd::Damaged;
    }
    ClosePayload();
    Request.FrontEnd->PassEnd();
    return SurveyEnd::Complete;
}

}  // namespace

SurveyEnd ListArchive(const std::function<void()>& eachMember) {
    return Walk([&] {
        while (ReadMemberHeader()) {
            CheckSize();
            eachMember();
            SkipPayload(Header.CompressedSize);
        }
    });
}

SurveyEnd CheckArchive() {
    return Walk([] {
        while (ReadMemberHeader()) {
            CheckSize();
            const std::int64_t dataAt = PayloadPosition();
            try {
                InstallMember();
            } catch (const PassStop& stop) {
                if (stop.message.fault != EngineFault::MemberDataDamaged) throw;
                // The member is given up; the next one begins behind its data.
                UnshrinkRelease();
                Request.FrontEnd->MemberEnd(MemberName, false);
                RepositionPayload(dataAt + Header.CompressedSize);
            }
        }
    });
}
