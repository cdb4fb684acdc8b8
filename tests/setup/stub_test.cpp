// The installer stub as packagers receive it: a program that carries no library of the host's
// and takes no more bytes than promised, since it travels in front of every product.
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
