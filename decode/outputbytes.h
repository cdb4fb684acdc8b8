// The output bytes: the buffered writer a decoder hands a member's bytes to, with the running
// CRC-32. The engine around the decoder opens and finishes the file (payload/output.h); the
// decoders only append bytes and flush.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "decode/crc32.h"
#include "platform/dosfile.h"

constexpr std::uint16_t IoBufferSize = 16384;

struct OutputSink {
    DosFile OutFile;           // the output file of the member being installed
    std::uint8_t* OutBuffer;   // IoBufferSize bytes, allocated when a pass is set up
    std::uint16_t OutPos;      // 1-based index of the next free byte; OutPos - 1 bytes wait
    std::uint32_t RunningCrc;  // CRC-32 register over every byte written; exact after
                               // FlushOutput and UpdateRunningCrc
    bool Discard;              // a check: bytes are counted into the CRC, never written
    std::uint64_t Written;     // bytes of the current file gone out of the buffer
};

extern OutputSink Sink;

// Starts an empty buffer for a new output file.
void StartOutputBytes();
// Writes the waiting bytes out (drops them in a check) and empties the buffer.
void FlushOutput();
// Appends one byte; the buffer goes out the moment it holds IoBufferSize bytes. The CRC is
// folded in over whole runs of the buffer (UpdateRunningCrc), not here.
inline void WriteOutputByte(std::uint8_t b) {
    Sink.OutBuffer[Sink.OutPos++ - 1] = b;
    if (Sink.OutPos > IoBufferSize) FlushOutput();
}
// Room left in the buffer before it goes out.
inline std::size_t OutputRoom() {
    return IoBufferSize + 1u - Sink.OutPos;
}
// Appends `count` copies of one byte, at most OutputRoom() of them, as that many
// WriteOutputByte calls would.
inline void WriteOutputFill(std::uint8_t b, std::size_t count) {
    std::memset(Sink.OutBuffer + Sink.OutPos - 1, b, count);
    Sink.OutPos = static_cast<std::uint16_t>(Sink.OutPos + count);
    if (Sink.OutPos > IoBufferSize) FlushOutput();
}
// Appends a run of bytes as that many WriteOutputByte calls would: the buffer goes out each time
// it holds IoBufferSize bytes, and the rest of the run follows into the emptied buffer.
inline void WriteOutputRun(const std::uint8_t* bytes, std::size_t count) {
    while (count > 0) {
        std::size_t room = OutputRoom();
        std::size_t take = count < room ? count : room;
        std::memcpy(Sink.OutBuffer + Sink.OutPos - 1, bytes, take);
        Sink.OutPos = static_cast<std::uint16_t>(Sink.OutPos + take);
        if (Sink.OutPos > IoBufferSize) FlushOutput();
        bytes += take;
        count -= take;
    }
}
// Folds the bytes waiting in the buffer that RunningCrc does not cover yet into it.
void UpdateRunningCrc();
