// The set-up and clean-up of a pass: the buffers it holds in the install request and what it
// leaves open in the stream, the sink, the decoders and the drives. No state of its own.
#include "payload/pass.h"

#include "decode/memberbytes.h"
#include "decode/methods.h"
#include "decode/outputbytes.h"
#include "payload/countedreader.h"
#include "payload/stream.h"
#include "platform/dosfile.h"
#include "platform/drives.h"
#include "platform/memory.h"

namespace {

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
    // A pass that writes gathers the output's blocks in an area of its own (decode/outputbytes).
    if (!StartGathering()) {
        FreeBuffer(Request.InBuffer);
        FreeBuffer(Request.OutBuffer);
        Stream.InBuffer = nullptr;
        Sink.OutBuffer = nullptr;
        return false;
    }
    Request.Incomplete = false;
    MemberBytes = CountedMemberBytes();
    return true;
}

void EndPass() {
    if (MemberRun.open) CloseMemberRun();
    if (Stream.PayloadFile.fd >= 0) CloseFile(Stream.PayloadFile);
    if (Sink.OutFile.fd >= 0) {
        // A stop: the blocks gathered go to the file before it is given up, as each block
        // went when it was full.
        WriteGatheredAtStop();
        CloseFile(Sink.OutFile);
    }
    IoResult();
    StopKeepingDirectories();
    ReleaseMethodDecoders();
    FreeBuffer(Request.InBuffer);
    FreeBuffer(Request.OutBuffer);
    StopGathering();
    Stream.InBuffer = nullptr;
    Sink.OutBuffer = nullptr;
}
