// The LZMA and xz decoder. State, for the one member set up: its shape and liblzma's stream.
// An xz member's decoder is made at setup; an LZMA member's once its properties are read, in
// front of its data, as liblzma's own LZMA header (the properties and the decoded size, or
// "unknown" where the data ends in its end marker).
//
// The memory bound: a dictionary over MaxDictionaryBytes is damaged data. For LZMA it is read
// from the properties; for xz, liblzma's memory limit refuses it (the limit is the largest
// dictionary and the decoder's own tables, well below the next dictionary size, 96 MiB).
#include "decode/unlzma.h"

#include <lzma.h>

#include <new>

#include "decode/memberbytes.h"
#include "decode/memberstream.h"
#include "platform/littleendian.h"

namespace {

constexpr std::uint64_t DecoderMemoryLimit = std::uint64_t{MaxDictionaryBytes} + (1u << 20);
constexpr int LzmaPropertiesSize = 5;
constexpr int LzmaMemberHeaderSize = 4;  // the encoder's version, the properties' length
constexpr int LzmaAloneHeaderSize = 13;  // properties and a 64-bit decoded size
constexpr std::uint8_t MaxLzmaProperties = 9 * 5 * 5 - 1;  // lc, lp and pb in one byte

struct UnlzmaState {
    MemberShape shape{};            // the member set up
    lzma_stream* stream = nullptr;  // liblzma's decoder
};

UnlzmaState Un;

// liblzma allocates a member's dictionary as its decoding begins, not at setup: memory refused
// then has run out as any other mid-pass does. (A dictionary past the decoder's limit, which a
// hostile member asks for, is LZMA_MEMLIMIT_ERROR: damage.)
void OnMemoryRefused(lzma_ret result) {
    if (result == LZMA_MEM_ERROR) throw std::bad_alloc();
}

// One step of liblzma's decoder over the present input; at its end, the stream is finished.
StepResult UnlzmaStep(StreamStep& s, void*) {
    lzma_stream& z = *Un.stream;
    z.next_in = s.in;
    z.avail_in = s.inCount;
    z.next_out = s.out;
    z.avail_out = s.outRoom;
    lzma_ret result = lzma_code(&z, s.inputEnded ? LZMA_FINISH : LZMA_RUN);
    s.in = z.next_in;
    s.inCount = z.avail_in;
    s.out = z.next_out;
    s.outRoom = z.avail_out;
    if (result == LZMA_STREAM_END) return StepResult::Finished;
    if (result == LZMA_OK) return StepResult::Going;
    OnMemoryRefused(result);
    return StepResult::Damaged;  // data, format, options, memory limit, or no progress
}

// Reads an LZMA member's header and properties and makes its decoder, fed liblzma's own header.
void StartLzmaMember() {
    std::uint8_t head[LzmaMemberHeaderSize + LzmaPropertiesSize];
    for (std::uint8_t& b : head) {
        std::int16_t got = ReadMemberByte();
        if (got < 0) StopOnDamagedData();
        b = static_cast<std::uint8_t>(got);
    }
    const std::uint8_t* properties = head + LzmaMemberHeaderSize;
    const std::uint32_t dictionary = ReadLe32(properties + 1);
    if (head[2] != LzmaPropertiesSize || head[3] != 0 || properties[0] > MaxLzmaProperties ||
        dictionary > MaxDictionaryBytes) {
        StopOnDamagedData();
    }
    const lzma_ret made = lzma_alone_decoder(Un.stream, DecoderMemoryLimit);
    OnMemoryRefused(made);
    if (made != LZMA_OK) StopOnDamagedData();
    std::uint8_t alone[LzmaAloneHeaderSize];
    for (int i = 0; i < LzmaPropertiesSize; ++i) alone[i] = properties[i];
    const bool endMarker = (Un.shape.flags & LzmaEndMarkerFlag) != 0;
    for (int i = 0; i < 8; ++i) {
        alone[LzmaPropertiesSize + i] =
            endMarker ? 0xFF : static_cast<std::uint8_t>(std::uint64_t{Un.shape.size} >> 8 * i);
    }
    // The decoder takes no input without room for output, though a header gives none.
    std::uint8_t scratch[1];
    Un.stream->next_in = alone;
    Un.stream->avail_in = sizeof alone;
    Un.stream->next_out = scratch;
    Un.stream->avail_out = sizeof scratch;
    const lzma_ret fed = lzma_code(Un.stream, LZMA_RUN);
    OnMemoryRefused(fed);
    if (fed != LZMA_OK || Un.stream->avail_in != 0 || Un.stream->avail_out != sizeof scratch) {
        StopOnDamagedData();
    }
}

}  // namespace

bool UnlzmaSetup(const MemberShape& shape) {
    UnlzmaRelease();
    Un.shape = shape;
    Un.stream = new (std::nothrow) lzma_stream;
    if (Un.stream == nullptr) return false;
    *Un.stream = LZMA_STREAM_INIT;
    if (shape.method == MethodXz &&
        lzma_stream_decoder(Un.stream, DecoderMemoryLimit, 0) != LZMA_OK) {
        UnlzmaRelease();
        return false;
    }
    return true;
}

void Unlzma() {
    if (Un.shape.method == MethodLzma) StartLzmaMember();
    DecodeMemberStream(UnlzmaStep, nullptr, Un.shape.size);
}

void UnlzmaRelease() {
    if (Un.stream == nullptr) return;
    lzma_end(Un.stream);
    delete Un.stream;
    Un.stream = nullptr;
}
