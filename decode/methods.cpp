// The table of the decoders beyond stored and shrunk, by method, and the listing's names of
// every method.
#include "decode/methods.h"

#include "decode/inflate.h"
#include "decode/unlzma.h"
#include "decode/unshrink.h"

namespace {

// MethodDecoder and DecodedMethods both walk this table, so its rows must stay in increasing
// method order. LZMA and xz share one set of functions.
constexpr MemberDecoder Decoders[] = {
    {MethodDeflated, InflateSetup, Inflate, InflateRelease},
    {MethodLzma, UnlzmaSetup, Unlzma, UnlzmaRelease},
    {MethodXz, UnlzmaSetup, Unlzma, UnlzmaRelease},
};

}  // namespace

const MemberDecoder* MethodDecoder(std::uint16_t method) {
    for (const MemberDecoder& decoder : Decoders) {
        // The pointer is into the constant table, so it stays valid and is not the caller's to
        // free.
        if (decoder.method == method) return &decoder;
    }
    return nullptr;
}

std::vector<std::uint8_t> DecodedMethods() {
    std::vector<std::uint8_t> methods;
    for (const MemberDecoder& decoder : Decoders) {
        // The narrowing keeps the value only up to 255; the largest here is 95.
        methods.push_back(static_cast<std::uint8_t>(decoder.method));
    }
    return methods;
}

// Named one by one, not taken from the table: unshrink has no row there, and UnlzmaRelease has
// two.
void ReleaseMethodDecoders() {
    UnshrinkRelease();
    InflateRelease();
    UnlzmaRelease();
}

std::string MethodLabel(std::uint16_t method) {
    switch (method) {
        case 0:
            return "Stored";
        case 1:
            return "Shrunk";
        case MethodDeflated:
            return "Deflate";
        case MethodLzma:
            return "LZMA";
        case MethodXz:
            return "xz";
        default:
            return "Method " + std::to_string(method);
    }
}
