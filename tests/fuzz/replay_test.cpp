// Replays every input kept for the fuzz targets, the seed corpora and every case a fuzzer found,
// through the same bodies the fuzz targets run, so a fault once fixed stays fixed in the
// ordinary build. A body aborts on a broken property and the sanitizer builds stop on their
// first report, so a case that fails again fails its test. Each target replays in a process of
// its own, set up as its fuzzer's is.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/targets.h"
#include "tests/support/fresh.h"

namespace {

using FuzzBody = int (*)(const std::uint8_t*, std::size_t);

// The files of fuzz/corpus/<target>/ and fuzz/regressions/<target>/, in name order.
std::vector<std::filesystem::path> KeptInputs(const std::string& target) {
    std::vector<std::filesystem::path> files;
    for (const char* kind : {"corpus", "regressions"}) {
        std::filesystem::path dir = std::filesystem::path(TAVO_FUZZ_DIR) / kind / target;
        std::error_code missing;
        for (const auto& entry : std::filesystem::directory_iterator(dir, missing)) {
            if (entry.is_regular_file()) files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

// Runs every kept input of a target; each must be one the body accepts.
void Replay(const std::string& target, FuzzBody body) {
    std::vector<std::filesystem::path> files = KeptInputs(target);
    ASSERT_FALSE(files.empty()) << "no inputs kept for " << target;
    for (const auto& file : files) {
        std::string bytes = ReadHostFile(file.string());
        // Named before the run: a case that aborts is the last one named.
        std::fprintf(stderr, "replaying %s\n", file.string().c_str());
        EXPECT_EQ(body(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), 0)
            << file << " is refused by its target";
    }
}

}  // namespace

FRESH_TEST(FuzzReplay, ArchiveWalk) {
    Replay("archive", FuzzArchiveWalk);
}
FRESH_TEST(FuzzReplay, Unshrink) {
    Replay("unshrink", FuzzUnshrink);
}
FRESH_TEST(FuzzReplay, Matching) {
    Replay("matching", FuzzMatching);
}
FRESH_TEST(FuzzReplay, LineEditor) {
    Replay("editor", FuzzLineEditor);
}
FRESH_TEST(FuzzReplay, TerminalKeys) {
    Replay("termkeys", FuzzTermKeys);
}
FRESH_TEST(FuzzReplay, ProductRecord) {
    Replay("product", FuzzProductRecord);
}
FRESH_TEST(FuzzReplay, SealCheck) {
    Replay("seal", FuzzSealCheck);
}
FRESH_TEST(FuzzReplay, Manifest) {
    Replay("manifest", FuzzManifest);
}
FRESH_TEST(FuzzReplay, LocalZone) {
    Replay("localzone", FuzzLocalZone);
}
FRESH_TEST(FuzzReplay, Terminfo) {
    Replay("terminfo", FuzzTerminfo);
}
