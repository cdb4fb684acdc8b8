// The reference encoders behind the test members of methods 8, 14 and 95; each gives empty data
// where its library fails. No state.
#include "tests/support/methodbuild.h"

#include <lzma.h>
#include <zlib.h>

// Raw deflate data of `plain` (no zlib header), as a packer writes it.
std::string Deflated(const std::string& plain) {
    z_stream z{};
    if (deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY) != Z_OK) return {};
    std::string out(deflateBound(&z, plain.size()), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.data()));
    z.avail_in = static_cast<uInt>(plain.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// An LZMA member's data: the encoder's version, the properties' length (5), the properties,
// then the LZMA data with its end marker.
std::string LzmaData(const std::string& plain, std::uint32_t dictionary) {
    lzma_options_lzma options;
    lzma_lzma_preset(&options, 6);
    options.dict_size = dictionary;
    lzma_filter filters[] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    std::string out(4 + 5 + plain.size() + plain.size() / 2 + 1024, '\0');
    out[0] = 5;
    out[2] = 5;
    auto* bytes = reinterpret_cast<std::uint8_t*>(out.data());
    if (lzma_properties_encode(filters, bytes + 4) != LZMA_OK) return {};
    std::size_t made = 9;
    if (lzma_raw_buffer_encode(filters, nullptr,
                               reinterpret_cast<const std::uint8_t*>(plain.data()), plain.size(),
                               bytes, &made, out.size()) != LZMA_OK)
        return {};
    out.resize(made);
    return out;
}

// A whole .xz stream of `plain` (CRC-32 check, dictionary 64 KiB).
std::string XzData(const std::string& plain) {
    lzma_options_lzma options;
    lzma_lzma_preset(&options, 6);
    options.dict_size = 1 << 16;
    lzma_filter filters[] = {{LZMA_FILTER_LZMA2, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    std::string out(lzma_stream_buffer_bound(plain.size()), '\0');
    std::size_t made = 0;
    if (lzma_stream_buffer_encode(filters, LZMA_CHECK_CRC32, nullptr,
                                  reinterpret_cast<const std::uint8_t*>(plain.data()), plain.size(),
                                  reinterpret_cast<std::uint8_t*>(out.data()), &made,
                                  out.size()) != LZMA_OK)
        return {};
    out.resize(made);
    return out;
}
