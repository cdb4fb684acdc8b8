// The output bytes: the buffered writer a decoder hands a member's bytes to, with the running
// CRC-32. The engine around the decoder opens and finishes the file (payload/output.h); the
// decoders only append bytes and flush.
//
// A decoder fills one block of IoBufferSize bytes at a time (Sink.OutBuffer). A full block is
// gathered: during an installation the block lies in a gather area of GatherBytes, the next
// block follows it there, and the area goes to the file in one write once it is full. A member's
// end, a box, a stop and the CRC comparison write what is gathered first (FlushOutput,
// WriteGatheredOutput), so the file holds at each of those moments what a write of every block
// as it filled would have left; only a failing write is noticed later, up to GatherBytes on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "decode/crc32.h"
#include "platform/dosfile.h"

constexpr std::uint16_t IoBufferSize = 16384;
// The blocks one write of the output takes at most, and their bytes: 128 KiB, which costs a
// stored install no measurable time over 256 KiB and keeps the largest installs' peak memory
// under 2 MiB (a shrunk member's window and this area are touched together).
constexpr std::uint32_t GatherBlocks = 8;
constexpr std::uint32_t GatherBytes = GatherBlocks * IoBufferSize;

struct OutputSink {
    DosFile OutFile;           // the output file of the member being installed
    std::uint8_t* OutBuffer;   // the block being filled: IoBufferSize bytes, one of the gather
                               // area's or, without one, the pass's own output buffer
    std::uint16_t OutPos;      // 1-based index of the next free byte; OutPos - 1 bytes wait
    std::uint32_t RunningCrc;  // CRC-32 register over every byte written; exact after
                               // FlushOutput and UpdateRunningCrc
    bool Discard;              // a check: bytes are counted into the CRC, never written
    std::uint64_t Written;     // bytes of the current file gone out of the buffer
    std::uint8_t* Gather;      // GatherBytes bytes in which full blocks wait for their write;
                               // null: each block is written the moment it is full
    std::uint8_t* GatherFrom;  // the first gathered byte not yet written: the full blocks from
                               // here to OutBuffer wait
};

extern OutputSink Sink;

// Sets up the gather area for a pass that writes (none in a check); false when there is no
// memory for it.
bool StartGathering();
// Gives the gather area back; the block the sink had before StartGathering is its block again.
void StopGathering();
// Starts an empty buffer for a new output file.
void StartOutputBytes();
// Writes every waiting byte out, the gathered blocks and the block being filled (drops them in
// a check), and empties the buffer.
void FlushOutput();
// Writes the gathered full blocks out; the bytes of the block being filled keep waiting.
void WriteGatheredOutput();
// At a stop, before the file is given up: writes the gathered full blocks as far as the file
// takes them and forgets them. A failure is not reported; the stop has its own.
void WriteGatheredAtStop();
// The block holds IoBufferSize bytes: folds them into the CRC and gathers the block (writes it
// where nothing is gathered), leaving an empty block to fill.
void OutputBlockFull();
// Appends one byte; the block is handed on the moment it holds IoBufferSize bytes. The CRC is
// folded in over whole runs of the buffer (UpdateRunningCrc), not here.
inline void WriteOutputByte(std::uint8_t b) {
    Sink.OutBuffer[Sink.OutPos++ - 1] = b;
    if (Sink.OutPos > IoBufferSize) OutputBlockFull();
}
// Room left in the block before it is handed on.
inline std::size_t OutputRoom() {
    return IoBufferSize + 1u - Sink.OutPos;
}
// Appends `count` copies of one byte, at most OutputRoom() of them, as that many
// WriteOutputByte calls would.
inline void WriteOutputFill(std::uint8_t b, std::size_t count) {
    std::memset(Sink.OutBuffer + Sink.OutPos - 1, b, count);
    Sink.OutPos = static_cast<std::uint16_t>(Sink.OutPos + count);
    if (Sink.OutPos > IoBufferSize) OutputBlockFull();
}
// Appends a run of bytes as that many WriteOutputByte calls would: the block is handed on each
// time it holds IoBufferSize bytes, and the rest of the run follows into the next one.
inline void WriteOutputRun(const std::uint8_t* bytes, std::size_t count) {
    while (count > 0) {
        std::size_t room = OutputRoom();
        std::size_t take = count < room ? count : room;
        std::memcpy(Sink.OutBuffer + Sink.OutPos - 1, bytes, take);
        Sink.OutPos = static_cast<std::uint16_t>(Sink.OutPos + take);
        if (Sink.OutPos > IoBufferSize) OutputBlockFull();
        bytes += take;
        count -= take;
    }
}
// Folds the bytes waiting in the buffer that RunningCrc does not cover yet into it.
void UpdateRunningCrc();
