// The TAVO installer on the headless console: the same engine and main sequence as the
// installer a user runs, with the keys typed in advance instead of at a terminal. It reads its
// own appended archive, as the real installer does, so it measures the same installation
// without a terminal.
//
// TAVO_KEYS holds the keystrokes, one per character (a carriage return is Enter). When
// TAVO_SCREENS names a file, the screen as it stood at each key read is written there
// afterwards, each screen introduced by a line "--- key N", so a caller can check how the run
// went. Drives come from the SFX_DRIVE_ variables as for the real installer.
#include <cstdio>
#include <cstdlib>

#include "installer/sequence.h"
#include "platform/headless.h"

namespace {

// Writes the screens recorded at each key read; false when the file cannot be written.
bool WriteScreens(const char* path) {
    std::FILE* out = std::fopen(path, "wb");
    if (out == nullptr) return false;
    const auto& screens = HeadlessScreensAtKeys();
    for (std::size_t key = 0; key < screens.size(); ++key) {
        std::fprintf(out, "--- key %zu\n", key);
        for (const std::string& row : screens[key]) std::fprintf(out, "%s\n", row.c_str());
    }
    return std::fclose(out) == 0;
}

}  // namespace

int main() {
    if (const char* keys = std::getenv("TAVO_KEYS")) HeadlessPushText(keys);
    int code = RunInstaller();
    if (const char* screens = std::getenv("TAVO_SCREENS")) {
        if (!WriteScreens(screens)) std::perror(screens);
    }
    return code;
}
