// The output sink around the buffered writer: creates the current member's file (and the
// missing directories of its path) below the request's DestDir, and at the member's end
// flushes, stamps the stored DOS date and time, names and closes it. The file is written
// unnamed, so the member's name keeps what it had until the member is complete; a run that ends
// before leaves it as it was. In a check nothing is created.
// State: the system's error number of the last creation or naming that failed, and the
// permission bits recorded with the member being written, read once when its file is created.
#include "payload/output.h"

#include <cerrno>

#include "payload/archive.h"
#include "payload/plainfault.h"
#include "payload/request.h"
#include "payload/stream.h"
#include "payload/unixmode.h"
#include "platform/drives.h"
#include "platform/paths.h"

namespace {

constexpr char HexDigits[] = "0123456789ABCDEF";

struct CreateState {
    int hostError = 0;          // errno of the last failed creation
    bool modeRecorded = false;  // the member being written records permission bits
    std::uint16_t mode = 0;     // and these are they
};

CreateState Create;

}  // namespace

// Creates the file for DestDir + MemberName, making the directories of its path first; false
// when the file cannot be created.
bool CreateOutput() {
    if (Sink.Discard) {
        StartOutputBytes();
        return true;
    }
    // A member whose way passes a symbolic link in the destination is refused, as one that
    // would leave it is. A name of one component has only the destination above it, which is
    // the user's own choice and followed as it is, so it needs no look.
    if (MemberName.find_first_of("\\/") != std::string::npos &&
        PathPassesLink(Request.DestDir + MemberName)) {
        Create.hostError = ELOOP;
        return false;
    }
    if (MemberName.find('\\') != std::string::npos) {
        std::string dir = PathPart(1, Request.DestDir + MemberName);
        if (!CreateDirPath(dir)) {
            StopPass(WithPlain(
                PassMessage(EngineFault::DirectoryCannotBeMade, MemberName, "Unable to create:", "",
                            dir, "", "Aborting installation process... Press ANY Key", errno),
                "cannot make its directory"));
        }
    }
    // The recorded permission bits go to the create itself where it can give them, and to the
    // finished file.
    Create.modeRecorded = FindUnixMode(ExtraField, Create.mode);
    errno = 0;  // a refusal of our own sets none, and an earlier call's must not stand for it
    CreateForWrite(Sink.OutFile, Request.DestDir + MemberName,
                   Create.modeRecorded ? Create.mode : 0666);
    Create.hostError = errno;
    if (!IoOk()) return false;
    StartOutputBytes();
    return true;
}

int OutputCreateError() {
    return Create.hostError;
}

// Flushes, stamps the member's stored date and time (a refusal is ignored), gives the file its
// mode and its name, and closes it.
bool FinishOutput(bool sound) {
    FlushOutput();
    if (Sink.Discard) return true;
    SetFileStamp(Sink.OutFile, DosStamp{Header.FileDate, Header.FileTime});
    // Permissions recorded with the member (a damaged record changes nothing).
    if (Create.modeRecorded) SetFilePermissions(Sink.OutFile, Create.mode);
    const bool named = NameFile(Sink.OutFile, sound);
    if (!named) Create.hostError = errno;
    CloseFile(Sink.OutFile);
    IoResult();
    return named;
}

void KeepStoppedOutput() {
    if (Sink.Discard || Sink.OutFile.fd < 0) return;
    WriteGatheredOutput();  // the blocks filled so far, as the stop found them written
    NameFile(Sink.OutFile, false);
    CloseFile(Sink.OutFile);
    IoResult();
}

// Eight hexadecimal digits, most significant first, and the letter "h".
std::string Hex8(std::uint32_t value) {
    std::string text(9, 'h');
    for (int i = 0; i < 8; ++i) text[i] = HexDigits[(value >> (28 - 4 * i)) & 0xF];
    return text;
}
