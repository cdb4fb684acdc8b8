// The deflate decoder. State, for the one member set up: either the two whole buffers (its
// packed bytes and its decoded bytes, `packedSize` and `size` long) with libdeflate's
// decompressor, or a zlib stream for raw deflate data. Both are set up before the member's file
// is created and given back by InflateRelease.
#include "decode/inflate.h"

#include <libdeflate.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "decode/memberbytes.h"
#include "decode/memberstream.h"
#include "decode/outputbytes.h"

namespace {

struct InflateState {
    MemberShape shape{};                       // the member set up
    libdeflate_decompressor* whole = nullptr;  // set when the member is held whole
    std::uint8_t* packed = nullptr;            // its packed bytes, shape.packedSize
    std::uint8_t* plain = nullptr;             // its decoded bytes, shape.size
    z_stream* stream = nullptr;                // set when the member streams
    bool wholeOff = false;                     // a test's switch: every member streams
};

InflateState In;

// Gives back the whole buffers and the decompressor.
void ReleaseWhole() {
    if (In.whole != nullptr) libdeflate_free_decompressor(In.whole);
    std::free(In.packed);
    std::free(In.plain);
    In.whole = nullptr;
    In.packed = In.plain = nullptr;
}

// Sets the member up to be held whole; false when it is too large or memory is refused.
bool SetUpWhole() {
    const std::uint64_t bytes = std::uint64_t{In.shape.packedSize} + In.shape.size;
    if (In.wholeOff || bytes > InflateWholeLimit) return false;
    In.whole = libdeflate_alloc_decompressor();
    In.packed = static_cast<std::uint8_t*>(std::malloc(In.shape.packedSize + 1u));
    In.plain = static_cast<std::uint8_t*>(std::malloc(In.shape.size + 1u));
    if (In.whole != nullptr && In.packed != nullptr && In.plain != nullptr) return true;
    ReleaseWhole();
    return false;
}

// One step of zlib's inflate over the present input.
StepResult InflateStep(StreamStep& s, void*) {
    z_stream& z = *In.stream;
    z.next_in = const_cast<Bytef*>(s.in);
    z.avail_in = static_cast<uInt>(s.inCount);
    z.next_out = s.out;
    z.avail_out = static_cast<uInt>(s.outRoom);
    int result = inflate(&z, Z_NO_FLUSH);
    s.in = z.next_in;
    s.inCount = z.avail_in;
    s.out = z.next_out;
    s.outRoom = z.avail_out;
    if (result == Z_STREAM_END) return StepResult::Finished;
    if (result == Z_OK || result == Z_BUF_ERROR) return StepResult::Going;
    return StepResult::Damaged;
}

// Reads the member's bytes whole into `In.packed`; the count read (fewer where the file ends).
std::size_t ReadWholeMember() {
    std::size_t got = 0;
    OpenMemberRun();
    for (;;) {
        const std::size_t run = static_cast<std::size_t>(MemberRun.end - MemberRun.next);
        std::memcpy(In.packed + got, MemberRun.next, run);
        got += run;
        MemberRun.next = MemberRun.end;
        std::int16_t b = ReadMemberByteSlow();
        if (b < 0) break;
        In.packed[got++] = static_cast<std::uint8_t>(b);
    }
    CloseMemberRun();
    return got;
}

// Decodes the member held whole in one call and gives its bytes to the sink.
void InflateWhole() {
    const std::size_t got = ReadWholeMember();
    std::size_t made = 0;
    libdeflate_result result = libdeflate_deflate_decompress_ex(In.whole, In.packed, got, In.plain,
                                                                In.shape.size, nullptr, &made);
    if (result != LIBDEFLATE_SUCCESS) StopOnDamagedData();
    WriteOutputRun(In.plain, made);
}

}  // namespace

bool InflateSetup(const MemberShape& shape) {
    InflateRelease();
    In.shape = shape;
    if (SetUpWhole()) return true;
    In.stream = new (std::nothrow) z_stream{};
    if (In.stream == nullptr) return false;
    // Raw deflate data: no zlib header or trailer; the member's CRC-32 is checked by the engine.
    if (inflateInit2(In.stream, -MAX_WBITS) != Z_OK) {
        delete In.stream;
        In.stream = nullptr;
        return false;
    }
    return true;
}

void Inflate() {
    if (In.whole != nullptr) {
        InflateWhole();
    } else {
        DecodeMemberStream(InflateStep, nullptr, In.shape.size);
    }
}

void InflateRelease() {
    ReleaseWhole();
    if (In.stream != nullptr) {
        inflateEnd(In.stream);
        delete In.stream;
        In.stream = nullptr;
    }
}

void SetWholeInflateOff(bool off) {
    In.wholeOff = off;
}
