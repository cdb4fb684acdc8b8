// The output bytes: the buffer the decoders write a member's bytes into (IoBufferSize bytes,
// owned by whoever sets up the pass), written out to the open output file the moment it is full
// and at the member's end, with the running CRC-32 over every byte. In a check the buffer is
// emptied without being written anywhere.
//
// The CRC-32 register `Sink.RunningCrc` is advanced over runs of the buffer rather than byte by
// byte: `Crc.folded` counts the bytes at the buffer's start that it already covers. Whenever the
// buffer is written out, or UpdateRunningCrc is called, the register is exactly what the byte by
// byte rule (CrcUpdate per byte) gives; the runs go through CrcOverRun (decode/crc32).
#include "decode/outputbytes.h"

OutputSink Sink = {};

namespace {

// How much of the buffer the register already covers.
struct CrcProgress {
    std::uint16_t folded = 0;  // bytes at the start of OutBuffer folded into RunningCrc
};

CrcProgress Crc;

}  // namespace

// Starts an empty buffer for a new output file.
void StartOutputBytes() {
    Sink.OutPos = 1;
    Sink.Written = 0;
    Crc.folded = 0;
}

void UpdateRunningCrc() {
    std::uint16_t waiting = static_cast<std::uint16_t>(Sink.OutPos - 1);
    Sink.RunningCrc =
        CrcOverRun(Sink.RunningCrc, Sink.OutBuffer + Crc.folded, waiting - Crc.folded);
    Crc.folded = waiting;
}

// Writes the waiting bytes to the file (in a check, drops them); a failed or short write ends
// the program.
void FlushOutput() {
    if (Sink.OutPos == 1) return;
    UpdateRunningCrc();
    if (!Sink.Discard) WriteBlock(Sink.OutFile, Sink.OutBuffer, Sink.OutPos - 1u);
    Sink.Written += Sink.OutPos - 1u;
    Sink.OutPos = 1;
    Crc.folded = 0;
}
