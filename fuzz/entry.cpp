// The libFuzzer entry point of one target; the build names the target's body in
// TAVO_FUZZ_BODY.
#include "fuzz/targets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return TAVO_FUZZ_BODY(data, size);
}
