// The code-stream writer: bits collect in `pending` until a whole byte can go out.
#include "tests/support/codestream.h"

// Low bits go first, and a code may straddle bytes: 0x101 at width 9 sends out the byte 0x01 and
// leaves its top bit waiting in bit 0 of `pending`.
void PutCode(CodeStream& stream, unsigned code, int width) {
    for (int bit = 0; bit < width; ++bit) {
        stream.pending |= ((code >> bit) & 1u) << stream.pendingBits;
        if (++stream.pendingBits == 8) {
            stream.bytes += static_cast<char>(stream.pending);
            stream.pending = 0;
            stream.pendingBits = 0;
        }
    }
}

// The stream itself is not changed, so the partial byte stays pending and more codes can still be
// put after a call.
std::string FinishCodes(CodeStream& stream) {
    std::string bytes = stream.bytes;
    if (stream.pendingBits > 0) bytes += static_cast<char>(stream.pending);
    return bytes;
}

std::string PackCodes(std::initializer_list<WidthCode> codes) {
    CodeStream stream;
    for (const WidthCode& c : codes) PutCode(stream, c.code, c.width);
    return FinishCodes(stream);
}

// Two codes make 18 bits, hence three bytes, the last with six zero bits on top.
std::string PackCodes9(std::initializer_list<unsigned> codes) {
    CodeStream stream;
    for (unsigned code : codes) PutCode(stream, code, 9);
    return FinishCodes(stream);
}
