// The installer stub as packagers receive it: a program that carries no library of the host's
// and takes no more bytes than promised, since it travels in front of every product; and, in its
// linked image before stripping, none of the C library's time zone code, which the local zone
// module replaces (it would bring its zone file reader, its scanner and every strtod).
#include <elf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/hostfile.h"

namespace {

// The types of the program headers of an ELF image whose file header is `Header` and whose
// program headers are `Segment`; empty where the image is too short for what it claims.
template <typename Header, typename Segment>
std::vector<std::uint32_t> SegmentTypesOf(const std::string& image) {
    std::vector<std::uint32_t> types;
    Header header;
    if (image.size() < sizeof header) return types;
    std::memcpy(&header, image.data(), sizeof header);
    if (header.e_phentsize != sizeof(Segment)) return types;
    for (std::size_t i = 0; i < header.e_phnum; ++i) {
        std::size_t at = header.e_phoff + i * sizeof(Segment);
        if (at > image.size() || image.size() - at < sizeof(Segment)) return {};
        Segment segment;
        std::memcpy(&segment, image.data() + at, sizeof segment);
        types.push_back(segment.p_type);
    }
    return types;
}

// The types of the program headers of an ELF image of either class; empty if it is no ELF.
std::vector<std::uint32_t> SegmentTypes(const std::string& image) {
    if (image.size() < EI_NIDENT || std::memcmp(image.data(), ELFMAG, SELFMAG) != 0) return {};
    if (image[EI_CLASS] == ELFCLASS64) return SegmentTypesOf<Elf64_Ehdr, Elf64_Phdr>(image);
    if (image[EI_CLASS] == ELFCLASS32) return SegmentTypesOf<Elf32_Ehdr, Elf32_Phdr>(image);
    return {};
}

// The names in the symbol table of a 64-bit ELF image (defined or not); empty where there is
// none or the image is too short for what it claims.
std::vector<std::string> SymbolNames(const std::string& image) {
    std::vector<std::string> names;
    Elf64_Ehdr header;
    if (image.size() < sizeof header || std::memcmp(image.data(), ELFMAG, SELFMAG) != 0 ||
        image[EI_CLASS] != ELFCLASS64) {
        return names;
    }
    std::memcpy(&header, image.data(), sizeof header);
    auto section = [&image, &header](std::size_t index, Elf64_Shdr& out) {
        std::size_t at = header.e_shoff + index * sizeof(Elf64_Shdr);
        if (index >= header.e_shnum || at > image.size() || image.size() - at < sizeof out) {
            return false;
        }
        std::memcpy(&out, image.data() + at, sizeof out);
        return out.sh_offset <= image.size() && image.size() - out.sh_offset >= out.sh_size;
    };
    for (std::size_t i = 0; i < header.e_shnum; ++i) {
        Elf64_Shdr symbols, strings;
        if (!section(i, symbols) || symbols.sh_type != SHT_SYMTAB) continue;
        if (!section(symbols.sh_link, strings)) continue;
        for (std::size_t at = 0; at + sizeof(Elf64_Sym) <= symbols.sh_size;
             at += sizeof(Elf64_Sym)) {
            Elf64_Sym symbol;
            std::memcpy(&symbol, image.data() + symbols.sh_offset + at, sizeof symbol);
            if (symbol.st_name >= strings.sh_size) continue;
            const char* name = image.data() + strings.sh_offset + symbol.st_name;
            names.emplace_back(name, strnlen(name, strings.sh_size - symbol.st_name));
        }
    }
    return names;
}

// A sanitizer build links its stub dynamically and instruments it: neither promise holds there.
bool ReleaseStub() {
    return TAVO_STUB_RELEASE != 0;
}

}  // namespace

TEST(Stub, TakesNoMoreBytesThanPromisedToPackagers) {
    if (!ReleaseStub()) GTEST_SKIP() << "a sanitizer build's stub is neither static nor small";
    std::string image = ReadHostFile(TAVO_STUB_PATH);
    ASSERT_FALSE(image.empty());
    EXPECT_LE(image.size(), std::size_t{TAVO_STUB_SIZE_LIMIT})
        << TAVO_STUB_PATH << " is " << image.size() - TAVO_STUB_SIZE_LIMIT
        << " bytes over the limit of " << TAVO_STUB_SIZE_LIMIT;
}

TEST(Stub, IsStaticSoThatItNeedsNoLibraryOfTheHost) {
    if (!ReleaseStub()) GTEST_SKIP() << "a sanitizer build's stub is neither static nor small";
    std::vector<std::uint32_t> types = SegmentTypes(ReadHostFile(TAVO_STUB_PATH));
    auto has = [&types](std::uint32_t type) {
        return std::find(types.begin(), types.end(), type) != types.end();
    };
    ASSERT_TRUE(has(PT_LOAD)) << TAVO_STUB_PATH << " is no ELF program";
    // A dynamic program names its loader and carries a table of what the loader is to link.
    EXPECT_FALSE(has(PT_INTERP)) << TAVO_STUB_PATH << " names a program loader";
    EXPECT_FALSE(has(PT_DYNAMIC)) << TAVO_STUB_PATH << " carries a dynamic section";
}

TEST(Stub, CarriesNoneOfTheCLibrarysTimeZoneCode) {
    if (!ReleaseStub()) GTEST_SKIP() << "a sanitizer build's runtime intercepts the time functions";
    std::vector<std::string> names = SymbolNames(ReadHostFile(TAVO_STUB_LINKED_PATH));
    ASSERT_TRUE(std::find(names.begin(), names.end(), "main") != names.end())
        << TAVO_STUB_LINKED_PATH << " has no symbol table";
    // Its scanner and the strtod family it brings are 130 KiB; nothing else of the stub calls them.
    for (const char* name : {"mktime", "localtime_r", "localtime", "tzset", "__tzset",
                             "__tzfile_read", "__tz_convert", "__tzset_parse_tz", "__isoc99_sscanf",
                             "____strtold_l_internal", "____strtod_l_internal"}) {
        EXPECT_TRUE(std::find(names.begin(), names.end(), name) == names.end())
            << TAVO_STUB_LINKED_PATH << " carries " << name;
    }
}
