// bench-data: writes one benchmark input file, so the comparison script packs the same bytes
// on every run.
//
//   bench-data text|random BYTES SEED FILE
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bench/benchdata.h"

int main(int argc, char** argv) {
    if (argc != 5 || (std::strcmp(argv[1], "text") != 0 && std::strcmp(argv[1], "random") != 0)) {
        std::fprintf(stderr, "usage: bench-data text|random BYTES SEED FILE\n");
        return 2;
    }
    std::size_t size = std::strtoull(argv[2], nullptr, 10);
    auto seed = static_cast<std::uint32_t>(std::strtoul(argv[3], nullptr, 10));
    BenchBytes bytes =
        std::strcmp(argv[1], "text") == 0 ? BenchText(size, seed) : BenchRandom(size, seed);
    std::FILE* out = std::fopen(argv[4], "wb");
    if (out == nullptr) {
        std::perror(argv[4]);
        return 1;
    }
    bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    if (std::fclose(out) != 0 || !written) {
        std::perror(argv[4]);
        return 1;
    }
    return 0;
}
