// The payload input stream: the buffered byte reader over the installer's own file, from
// PayloadOffset on, in blocks of IoBufferSize bytes. Delivers single bytes, -1 at the end, and
// passes over unwanted bytes inside the buffer or by repositioning the file.
#pragma once

#include <cstdint>

#include "platform/dosfile.h"

constexpr std::uint16_t IoBufferSize = 16384;

struct PayloadStream {
    DosFile PayloadFile;       // the installer's own file, open for reading
    std::uint8_t* InBuffer;    // IoBufferSize bytes, allocated by the main sequence
    std::uint16_t InPos;       // 1-based index of the next byte; InCount + 1 when used up
    std::uint16_t InCount;     // valid bytes in InBuffer
    bool AtEnd;                // a block read returned nothing, or the end mark was read
    std::int32_t OverallSize;  // file size minus the archive's offset
    std::int32_t OverallRead;  // member data bytes handed out in this pass
    std::int32_t StartOffset;  // where the archive starts in the file (PayloadOffset)
};

extern PayloadStream Stream;

void OpenPayload();
void RefillPayload();
// Inline fast path of ReadPayloadByte; the refill lives out of line.
std::int16_t ReadPayloadByteSlow();
inline std::int16_t ReadPayloadByte() {
    if (Stream.InPos <= Stream.InCount && !Stream.AtEnd) {
        return Stream.InBuffer[Stream.InPos++ - 1];
    }
    return ReadPayloadByteSlow();
}
void ReadPayloadBytes(std::uint8_t* dest, std::uint16_t count);
void SkipPayload(std::int32_t count);
void ClosePayload();
bool IoOk();
// Opens the archive of another file at another offset through the same code (tests, packer).
void SetPayloadStart(std::int32_t offset);
