// The terminal console back end (ncursesw). Placeholder until the renderer and key decoder land:
// it refuses to start, so the installer reports that it cannot run here.
#include "platform/backend.h"

bool BackendStart(std::string& reason, bool& monochrome) {
    monochrome = false;
    reason = "the terminal back end is not available in this build";
    return false;
}
void BackendStop() {}
void BackendPresent(bool) {}
void BackendPoll(int) {}
void BackendDelay(unsigned) {}
std::uint64_t BackendNowMs() { return 0; }
void BackendTone(unsigned) {}
bool BackendMouseAvailable() { return false; }
