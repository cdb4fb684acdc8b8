// The output bytes: the block the decoders write a member's bytes into (IoBufferSize bytes),
// gathered with the full blocks before it into one write of up to GatherBytes during an
// installation, and written at the member's end, with the running CRC-32 over every byte. In a
// check the block is emptied without being written anywhere, and nothing is gathered.
//
// The gather area is a row of GatherBlocks blocks. `Sink.OutBuffer` is the block being filled;
// the full blocks from `Sink.GatherFrom` up to it wait for their write. A full block moves
// OutBuffer on to the next block of the area; the last block's filling writes the row and starts
// again at the area's first block. A write of the gathered blocks alone (before a box) leaves
// OutBuffer where it is and moves GatherFrom up to it, so the bytes already in the block being
// filled stay in place. The waiting state is cleared before each write, so a write that fails
// and ends the program leaves nothing to be written again. The block the sink had before its
// area was set up (the pass's own output buffer) is kept in `Gathering.ownBlock` and given back
// with the area.
//
// The CRC-32 register `Sink.RunningCrc` is advanced over runs of the block rather than byte by
// byte: `Crc.folded` counts the bytes at the block's start that it already covers. Whenever a
// block is handed on, or UpdateRunningCrc is called, the register is exactly what the byte by
// byte rule (CrcUpdate per byte) gives; the runs go through CrcOverRun (decode/crc32).
#include "decode/outputbytes.h"

#include <unistd.h>

#include <cerrno>
#include <new>

OutputSink Sink = {};

namespace {

// How much of the block the register already covers.
struct CrcProgress {
    std::uint16_t folded = 0;  // bytes at the start of OutBuffer folded into RunningCrc
};

CrcProgress Crc;

// The block the sink had before its gather area was set up, which it has again after.
struct GatherState {
    std::uint8_t* ownBlock = nullptr;
};

GatherState Gathering;

// The end of the gather area.
std::uint8_t* GatherEnd() {
    return Sink.Gather + GatherBytes;
}

// Writes the gathered bytes from GatherFrom up to `upTo` and makes `next` the block to fill,
// with nothing gathered before it.
void WriteGatheredUpTo(const std::uint8_t* upTo, std::uint8_t* next) {
    const std::uint8_t* from = Sink.GatherFrom;
    Sink.OutBuffer = next;
    Sink.GatherFrom = next;
    if (upTo > from) WriteBlock(Sink.OutFile, from, static_cast<std::uint32_t>(upTo - from));
}

}  // namespace

bool StartGathering() {
    if (Sink.Discard) return true;
    // A pass set up again without its end keeps the area it has.
    if (Sink.Gather == nullptr) Sink.Gather = new (std::nothrow) std::uint8_t[GatherBytes];
    if (Sink.Gather == nullptr) return false;
    Gathering.ownBlock = Sink.OutBuffer;
    Sink.OutBuffer = Sink.Gather;
    Sink.GatherFrom = Sink.Gather;
    return true;
}

void StopGathering() {
    if (Sink.Gather == nullptr) return;
    Sink.OutBuffer = Gathering.ownBlock;
    delete[] Sink.Gather;
    Sink.Gather = nullptr;
    Sink.GatherFrom = nullptr;
}

void StartOutputBytes() {
    if (Sink.Gather != nullptr) {
        Sink.OutBuffer = Sink.Gather;
        Sink.GatherFrom = Sink.Gather;
    }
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

// Gathers the full block, writing the area once its last block is full; without an area the
// block is written at once. A failed or short write ends the program.
void OutputBlockFull() {
    UpdateRunningCrc();
    Sink.Written += IoBufferSize;
    Sink.OutPos = 1;
    Crc.folded = 0;
    if (Sink.Discard) return;
    if (Sink.Gather == nullptr) {
        WriteBlock(Sink.OutFile, Sink.OutBuffer, IoBufferSize);
        return;
    }
    std::uint8_t* next = Sink.OutBuffer + IoBufferSize;
    if (next == GatherEnd()) {
        WriteGatheredUpTo(next, Sink.Gather);
    } else {
        Sink.OutBuffer = next;
    }
}

// Writes the gathered blocks and the waiting bytes to the file (in a check, drops them); a
// failed or short write ends the program.
void FlushOutput() {
    const std::uint16_t waiting = static_cast<std::uint16_t>(Sink.OutPos - 1);
    if (waiting > 0) UpdateRunningCrc();
    Sink.Written += waiting;
    Sink.OutPos = 1;
    Crc.folded = 0;
    if (Sink.Discard) return;
    if (Sink.Gather == nullptr) {
        if (waiting > 0) WriteBlock(Sink.OutFile, Sink.OutBuffer, waiting);
        return;
    }
    WriteGatheredUpTo(Sink.OutBuffer + waiting, Sink.Gather);
}

void WriteGatheredOutput() {
    if (Sink.Discard || Sink.Gather == nullptr) return;
    WriteGatheredUpTo(Sink.OutBuffer, Sink.OutBuffer);
}

// Writes with the system's own call, retried after a signal and a part taken, and stops at the
// first refusal: a stop may be under way already, which nothing here may start again.
void WriteGatheredAtStop() {
    if (Sink.Discard || Sink.Gather == nullptr) return;
    const std::uint8_t* from = Sink.GatherFrom;
    const std::uint8_t* upTo = Sink.OutBuffer;
    Sink.GatherFrom = Sink.OutBuffer;
    if (Sink.OutFile.fd < 0) return;
    while (from < upTo) {
        const ssize_t put = write(Sink.OutFile.fd, from, static_cast<std::size_t>(upTo - from));
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return;
        from += put;
    }
}
