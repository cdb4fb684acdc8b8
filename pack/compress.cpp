// The packer's deflate and LZMA compressors over whole files. Neither keeps state between
// calls: each makes its compressor, fills `out` and gives the compressor back.
#include "pack/compress.h"

#include <libdeflate.h>
#include <lzma.h>

#include <memory>

#include "decode/methods.h"
#include "pack/hostfile.h"

namespace {

// The encoder version the LZMA member's header names (liblzma's major and minor version).
constexpr std::uint8_t LzmaVersionMajor = LZMA_VERSION_MAJOR;
constexpr std::uint8_t LzmaVersionMinor = LZMA_VERSION_MINOR;
constexpr std::size_t LzmaPropertiesSize = 5;
constexpr std::size_t LzmaMemberHeaderSize = 4;
constexpr std::uint32_t SmallestDictionary = 4096;

// The smallest dictionary size LZMA writes exactly (2^n or 2^n + 2^(n-1)) that holds `size`
// bytes, within [4 KiB, the preset's own].
std::uint32_t DictionaryFor(std::size_t size, std::uint32_t preset) {
    std::uint32_t dictionary = SmallestDictionary;
    while (dictionary < size && dictionary < preset) {
        std::uint32_t between = dictionary + dictionary / 2;
        dictionary = between >= size ? between : dictionary * 2;
    }
    return dictionary < preset ? dictionary : preset;
}

}  // namespace

bool DeflateWhole(const std::uint8_t* bytes, std::size_t size, std::vector<std::uint8_t>& out) {
    std::unique_ptr<libdeflate_compressor, void (*)(libdeflate_compressor*)> compressor(
        libdeflate_alloc_compressor(DeflateLevel), libdeflate_free_compressor);
    if (!compressor) throw PackError{"not enough memory to compress", ExitInput};
    out.resize(libdeflate_deflate_compress_bound(compressor.get(), size));
    std::size_t made =
        libdeflate_deflate_compress(compressor.get(), bytes, size, out.data(), out.size());
    out.resize(made);
    return made > 0 && made < size;
}

bool LzmaWhole(const std::uint8_t* bytes, std::size_t size, std::vector<std::uint8_t>& out) {
    lzma_options_lzma options;
    if (lzma_lzma_preset(&options, LzmaPreset))
        throw PackError{"not enough memory to compress", ExitInput};
    options.dict_size = DictionaryFor(size, options.dict_size);
    static_assert(MaxDictionaryBytes >= LZMA_DICT_SIZE_DEFAULT);
    const lzma_filter filters[] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    // The header: the encoder's version and the length of the properties that follow it.
    out.assign(LzmaMemberHeaderSize + LzmaPropertiesSize, 0);
    out[0] = LzmaVersionMajor;
    out[1] = LzmaVersionMinor;
    out[2] = LzmaPropertiesSize;
    if (lzma_properties_encode(filters, out.data() + LzmaMemberHeaderSize) != LZMA_OK) {
        throw PackError{"not enough memory to compress", ExitInput};
    }
    // Only a result smaller than the file is of use, so that is all the room there is.
    const std::size_t room = size > out.size() ? size - out.size() : 0;
    std::size_t made = out.size();
    out.resize(out.size() + room);
    lzma_ret result =
        lzma_raw_buffer_encode(filters, nullptr, bytes, size, out.data(), &made, out.size());
    if (result == LZMA_BUF_ERROR) return false;
    if (result != LZMA_OK) throw PackError{"not enough memory to compress", ExitInput};
    out.resize(made);
    return made < size;
}
