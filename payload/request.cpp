// The install request and how a pass stops. `Request` is the one request the engine reads while
// a pass runs.
#include "payload/request.h"

InstallRequest Request = {"",    StampedOffset, "",      {},      0,    false,
                          false, nullptr,       nullptr, nullptr, false};

EngineMessage PassMessage(EngineFault fault, const std::string& member, const std::string& line1,
                          const std::string& line2, const std::string& line3,
                          const std::string& line4, const std::string& prompt, int hostError) {
    return EngineMessage{fault, member, {line1, line2, line3, line4}, prompt, hostError};
}

void StopPass(const EngineMessage& message) {
    Request.FrontEnd->FatalStop(message);
    throw PassStop{message, true};
}

void AbandonPass() {
    throw PassStop{PassMessage(EngineFault::ArchiveDamaged, "", "", "", "", "", ""), false};
}
