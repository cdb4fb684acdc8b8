// The install request and the set-up and clean-up of a pass. `Request` is the one request the
// engine reads while a pass runs; `Runs` holds the test-only switch that turns the fast runs of
// member bytes off.
#include "payload/pass.h"

#include "decode/memberbytes.h"
#include "decode/outputbytes.h"
#include "decode/unshrink.h"
#include "payload/extract.h"
#include "payload/stream.h"
#include "platform/dosfile.h"
#include "platform/drives.h"
#include "platform/memory.h"

InstallRequest Request = {"",    StampedOffset, "",      {},      0,    false,
                          false, nullptr,       nullptr, nullptr, false};

namespace {

struct RunSwitch {
    bool off = false;  // every run of member bytes is empty
};

RunSwitch Runs;

// Gives a buffer back and forgets it.
void FreeBuffer(std::uint8_t*& buffer) {
    void* block = buffer;
    FreeParagraphs(block);
    buffer = nullptr;
}

}  // namespace

bool BeginPass() {
    void* out = nullptr;
    void* in = nullptr;
    std::uint16_t outResult = AllocParagraphs(out, IoBufferSize);
    std::uint16_t inResult = AllocParagraphs(in, IoBufferSize);
    Request.OutBuffer = static_cast<std::uint8_t*>(out);
    Request.InBuffer = static_cast<std::uint8_t*>(in);
    if (outResult != 0 || inResult != 0) {
        FreeBuffer(Request.InBuffer);
        FreeBuffer(Request.OutBuffer);
        return false;
    }
    Stream.InBuffer = Request.InBuffer;
    Sink.OutBuffer = Request.OutBuffer;
    Sink.Discard = Request.CheckOnly;
    Request.Incomplete = false;
    MemberBytes = CountedMemberBytes();
    return true;
}

void EndPass() {
    if (MemberRun.open) CloseMemberRun();
    if (Stream.PayloadFile.fd >= 0) CloseFile(Stream.PayloadFile);
    if (Sink.OutFile.fd >= 0) CloseFile(Sink.OutFile);
    IoResult();
    StopKeepingDirectories();
    UnshrinkRelease();
    FreeBuffer(Request.InBuffer);
    FreeBuffer(Request.OutBuffer);
    Stream.InBuffer = nullptr;
    Sink.OutBuffer = nullptr;
}

void SetMemberRunsOff(bool off) {
    Runs.off = off;
}

bool MemberRunsOff() {
    return Runs.off;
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
