// Zone files built field by field (see tzifbuild.h): big-endian numbers, the header's counts
// taken from the data.
#include "tests/support/tzifbuild.h"

namespace {

// Appends the low `bytes` bytes of `value`, highest first: 3600 in 4 bytes gives 00 00 0E 10.
// Higher bits are dropped, so a time beyond 32 bits is cut in a 4-byte block.
void PutBig(std::string& out, std::uint64_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

}  // namespace

const std::string EuFooter = "\nCET-1CEST,M3.5.0,M10.5.0/3\n";

std::string TzifBlock(char version, const TzifData& d, int width) {
    std::string out = "TZif";
    out += version;
    out += std::string(15, '\0');
    // The header's order of counts, which differs from the order of the data below; WithCount's
    // `field` indexes it. The size of `typeOf` is not written, so it must match `times`.
    for (std::size_t count : {d.universal.size(), d.standard.size(), d.leaps.size(), d.times.size(),
                              d.types.size(), d.abbreviations.size()}) {
        PutBig(out, count, 4);
    }
    for (std::int64_t t : d.times) PutBig(out, static_cast<std::uint64_t>(t), width);
    for (std::uint8_t i : d.typeOf) out += static_cast<char>(i);
    for (const TzifType& t : d.types) {
        PutBig(out, static_cast<std::uint32_t>(t.offset), 4);
        out += static_cast<char>(t.daylight);
        out += static_cast<char>(t.abbreviation);
    }
    out += d.abbreviations;
    for (const auto& [when, correction] : d.leaps) {
        PutBig(out, static_cast<std::uint64_t>(when), width);
        PutBig(out, static_cast<std::uint32_t>(correction), 4);
    }
    for (std::uint8_t b : d.standard) out += static_cast<char>(b);
    for (std::uint8_t b : d.universal) out += static_cast<char>(b);
    return out;
}

std::string Tzif(char version, const TzifData& d, const std::string& footer) {
    std::string out = TzifBlock(version, d, 4);
    // Version 0 is the NUL character, not the digit '0'. The second block repeats the same data
    // with 8-byte times.
    if (version != '\0') out += TzifBlock(version, d, 8) + footer;
    return out;
}

TzifData Berlin2021() {
    TzifData d;
    d.times = {1616893200, 1635642000};
    d.typeOf = {1, 0};
    d.types = {{3600, 0, 0}, {7200, 1, 4}};
    // The explicit length keeps the inner NULs; without it the string would end at "CET" and index
    // 4, CEST's, would point outside it.
    d.abbreviations = std::string("CET\0CEST\0", 9);
    d.standard = {0, 0};
    d.universal = {0, 0};
    return d;
}

std::string WithCount(std::string bytes, std::size_t at, int field, std::uint32_t value) {
    std::string count;
    PutBig(count, value, 4);
    // The counts start after 4 bytes of magic, 1 of version and 15 of zeros: field 3 of a header
    // at 0 is at 32. The data stays as it was.
    bytes.replace(at + 20 + 4 * static_cast<std::size_t>(field), 4, count);
    return bytes;
}
