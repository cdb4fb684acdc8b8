// The output sink: the buffered writer of the file being installed, with the running CRC-32,
// the stamping of the stored date and time, and Hex8.
#pragma once

#include <cstdint>
#include <string>

#include "payload/stream.h"
#include "platform/dosfile.h"

struct OutputSink {
    DosFile OutFile;           // the output file of the member being installed
    std::uint8_t* OutBuffer;   // IoBufferSize bytes, allocated by the main sequence
    std::uint16_t OutPos;      // 1-based index of the next free byte; OutPos - 1 bytes wait
    std::uint32_t RunningCrc;  // CRC-32 register over every byte written; exact after
                               // FlushOutput, FinishOutput and UpdateRunningCrc
};

extern OutputSink Sink;
extern const std::uint32_t CrcTable[256];

bool CreateOutput();
void FlushOutput();
// Appends one byte; the buffer goes out the moment it holds IoBufferSize bytes. The CRC is
// folded in over whole runs of the buffer (UpdateRunningCrc), not here.
inline void WriteOutputByte(std::uint8_t b) {
    Sink.OutBuffer[Sink.OutPos++ - 1] = b;
    if (Sink.OutPos > IoBufferSize) FlushOutput();
}
// Folds the bytes waiting in the buffer that RunningCrc does not cover yet into it.
void UpdateRunningCrc();
void FinishOutput();
std::uint32_t CrcUpdate(std::uint8_t b, std::uint32_t crc);
std::string Hex8(std::uint32_t value);
