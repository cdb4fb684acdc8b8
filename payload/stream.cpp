// The payload input stream over the installer's own file. `Stream` holds the open file and the
// offset it stands at, the input buffer (IoBufferSize bytes, owned by the main sequence), the
// 1-based position of the next byte in it and the count of valid bytes, the end flag, and the
// two counts of the overall progress bar (bytes from the archive's start to the end of the
// file, member bytes handed out).
// The stamp the packer writes into the stub tells where the archive starts (PayloadOffset).
//
// Positions in the file are byte offsets from its start; the archive begins at StartOffset,
// which is PayloadOffset() unless the install request names another offset.
#include "payload/stream.h"

#include <cassert>
#include <cerrno>
#include <cstring>

#include "payload/plainfault.h"
#include "payload/request.h"

PayloadStream Stream = {};

// The archive's offset, written into the linked stub by the packer: it finds the marker and
// stores the stub's size in `value`. Volatile, so the value is read from the file's image at
// run time and never folded into the code as the 0 it holds before stamping.
struct PayloadOffsetStamp {
    char marker[24];      // the text the packer looks for
    std::uint32_t value;  // the stub's size in bytes
};
extern "C" __attribute__((used))
const volatile PayloadOffsetStamp TavoPayloadOffsetStamp = {"TAVO-PAYLOAD-OFFSET-v1:", 0};

std::int32_t PayloadOffset() {
    return static_cast<std::int32_t>(TavoPayloadOffsetStamp.value);
}

// Opens ArchivePath, stands at the archive's first byte and reads the first block.
void OpenPayload() {
    OpenArgZero(Stream.PayloadFile, Request.ArchivePath);
    const int hostError = errno;
    if (!IoOk()) {
        StopPass(WithPlain(PassMessage(EngineFault::ArchiveCannotOpen, "", "Unable to open:", "",
                                       Request.ArchivePath, "",
                                       "Aborting installation process... Press ANY Key", hostError),
                           "cannot open"));
    }
    Stream.StartOffset =
        Request.ArchiveOffset == StampedOffset ? PayloadOffset() : Request.ArchiveOffset;
    SeekFile(Stream.PayloadFile, Stream.StartOffset);
    Stream.FileAt = Stream.StartOffset;
    Stream.AtEnd = false;
    Stream.FileSize = FileSizeOf(Stream.PayloadFile);
    // Sizes beyond 2 GiB wrap, as a 32-bit count does; they only skew the overall bar.
    Stream.OverallSize = static_cast<std::int32_t>(Stream.FileSize - Stream.StartOffset);
    Stream.OverallRead = 0;
    RefillPayload();
}

// Reads the next block into the buffer; a read of nothing marks the end.
void RefillPayload() {
    Stream.InCount =
        static_cast<std::uint16_t>(ReadBlock(Stream.PayloadFile, Stream.InBuffer, IoBufferSize));
    Stream.FileAt += Stream.InCount;
    if (Stream.InCount == 0) Stream.AtEnd = true;
    Stream.InPos = 1;
}

// ReadPayloadByte when the buffer is used up or the end has been reached.
std::int16_t ReadPayloadByteSlow() {
    if (Stream.InPos > Stream.InCount) RefillPayload();
    if (Stream.AtEnd) return -1;
    return Stream.InBuffer[Stream.InPos++ - 1];
}

// Stores `count` bytes, 0xFF for each one past the end.
void ReadPayloadBytes(std::uint8_t* dest, std::uint16_t count) {
    // Bytes the buffer holds are copied at once.
    if (count > 0 && !Stream.AtEnd && Stream.InPos + count <= Stream.InCount + 1) {
        std::memcpy(dest, Stream.InBuffer + Stream.InPos - 1, count);
        Stream.InPos = static_cast<std::uint16_t>(Stream.InPos + count);
        return;
    }
    for (std::uint16_t i = 0; i < count; ++i)
        dest[i] = static_cast<std::uint8_t>(ReadPayloadByte());
}

// Passes over the next `count` bytes: inside the buffer when they end in it with at least one
// byte left behind them, otherwise by repositioning the file and reading the block found there.
void SkipPayload(std::int32_t count) {
    assert(count >= 0);
    // 64-bit sums: a count near 2^31 must not wrap into a small position.
    std::int64_t endInBuffer = static_cast<std::int64_t>(Stream.InPos) + count;
    if (endInBuffer <= Stream.InCount) {
        Stream.InPos = static_cast<std::uint16_t>(endInBuffer);
        return;
    }
    // The file stands behind the last block read; the bytes of that block not yet delivered
    // lie before it.
    std::int64_t unread = static_cast<std::int64_t>(Stream.InCount) - Stream.InPos + 1;
    std::int64_t target = Stream.FileAt + count - unread;
    SeekFileChecked(Stream.PayloadFile, target);
    if (!IoOk()) AbandonPass();
    Stream.FileAt = target;
    RefillPayload();
}

std::int64_t PayloadPosition() {
    return Stream.FileAt - (static_cast<std::int64_t>(Stream.InCount) - Stream.InPos + 1);
}

void RepositionPayload(std::int64_t position) {
    SeekFileChecked(Stream.PayloadFile, position);
    if (!IoOk()) AbandonPass();
    Stream.FileAt = position;
    Stream.AtEnd = false;
    RefillPayload();
}

// Closes the installer's file; a failure does not matter any more.
void ClosePayload() {
    CloseFile(Stream.PayloadFile);
    IoResult();
}

// Whether the last checked file operation succeeded; reading its code clears it.
bool IoOk() {
    return IoResult() == 0;
}
