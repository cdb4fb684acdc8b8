// Streaming a member through a decoder that takes input and gives output in runs (zlib's
// inflate, liblzma's decoders). The member's bytes come from the open member run, or one at a
// time past it; the decoder writes straight into the free room of the output sink's buffer,
// which goes out (with the bars first drawn as far as the bytes taken) whenever it is full.
//
// The stream ends when the decoder says so; bytes of the member behind its end are passed
// over. Input that ends first, a decoder that can make no progress, an error, or more output
// than the member's header gives is damaged data, which stops the member (StopOnDataFault).
#pragma once

#include <cstddef>
#include <cstdint>

// One call of a decoder: it takes from `in` and writes to `out`, moving both on.
struct StreamStep {
    const std::uint8_t* in;  // the next input byte
    std::size_t inCount;     // input bytes at `in`
    bool inputEnded;         // the member's bytes are used up (inCount is 0)
    std::uint8_t* out;       // the next free byte of the sink's buffer
    std::size_t outRoom;     // free bytes at `out`
};

// What a decoder's step ended in.
enum class StepResult {
    Going,     // more to come
    Finished,  // the stream ended well
    Damaged,   // the data cannot be decoded
};

// Runs `step` over the rest of the current member's bytes, `limit` bytes of output at most.
// `context` is handed to every step.
void DecodeMemberStream(StepResult (*step)(StreamStep& s, void* context), void* context,
                        std::uint64_t limit);

// Stops the member on damaged data: the run is counted as far as it was read, then the fatal
// path of the member-byte interface; never returns.
[[noreturn]] void StopOnDamagedData();
