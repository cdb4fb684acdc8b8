// The install request and how a pass stops. `Request` is the one request the engine reads while
// a pass runs; MakeRequest builds a whole new one, so no field of an earlier pass survives.
#include "payload/request.h"

InstallRequest Request = {"",    StampedOffset, "",      {},      0,     false,
                          false, nullptr,       nullptr, nullptr, false, {}};

InstallRequest MakeRequest(const RequestChoice& choice) {
    InstallRequest made = {choice.ArchivePath,
                           choice.ArchiveOffset,
                           choice.DestDir,
                           {"", choice.FileMask},
                           1,
                           choice.CheckOnly,
                           choice.ZipLetters,
                           choice.FrontEnd,
                           nullptr,
                           nullptr,
                           false,
                           choice.DeclaredMethods};
    return made;
}

EngineMessage PassMessage(EngineFault fault, const std::string& member, const std::string& line1,
                          const std::string& line2, const std::string& line3,
                          const std::string& line4, const std::string& prompt, int hostError) {
    return EngineMessage{fault, member, {line1, line2, line3, line4}, prompt, hostError, ""};
}

void StopPass(const EngineMessage& message) {
    Request.FrontEnd->FatalStop(message);
    throw PassStop{message, true};
}

void AbandonPass() {
    throw PassStop{PassMessage(EngineFault::ArchiveDamaged, "", "", "", "", "", ""), false};
}
