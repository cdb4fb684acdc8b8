// The payload input stream: the buffered byte reader over the installer's own file, from
// PayloadOffset on, in blocks of IoBufferSize bytes. Delivers single bytes, -1 at the end, and
// passes over unwanted bytes inside the buffer or by repositioning the file.
#pragma once

#include <cstdint>

#include "decode/outputbytes.h"
#include "platform/dosfile.h"

struct PayloadStream {
    DosFile PayloadFile;       // the installer's own file, open for reading
    std::uint8_t* InBuffer;    // IoBufferSize bytes, allocated when a pass is set up
    std::uint16_t InPos;       // 1-based index of the next byte; InCount + 1 when used up
    std::uint16_t InCount;     // valid bytes in InBuffer
    bool AtEnd;                // a block read returned nothing, or the end mark was read
    std::int32_t OverallSize;  // file size minus the archive's offset
    std::int32_t OverallRead;  // member data bytes handed out in this pass
    std::int32_t StartOffset;  // where the archive starts in the file (PayloadOffset)
    std::int64_t FileSize;     // bytes of the file when it was opened
    std::int64_t FileAt;       // the file's offset behind the last block read (kept here, so
                               // that no member header asks the system for it)
};

extern PayloadStream Stream;

// The byte offset of the archive in the installer's own file: the size of the installer stub.
std::int32_t PayloadOffset();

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
// Where the next byte of the stream lies in the file.
std::int64_t PayloadPosition();
// Goes on reading at a file offset (a check passes over a member it gave up this way).
void RepositionPayload(std::int64_t position);
