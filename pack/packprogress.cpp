// The packer's progress line. State: whether stderr is a terminal (asked once), whether a line
// is shown, and the member and percentage it shows, so that it is rewritten only on a change.
#include "pack/packprogress.h"

#include <unistd.h>

#include <cstdio>

#include "platform/codepage.h"

namespace {

struct ProgressState {
    bool asked = false;     // whether stderr has been tested yet
    bool terminal = false;  // stderr is a terminal
    bool shown = false;     // a progress line stands on the terminal
    std::string name;       // the member it names
    int percent = -1;       // the percentage it shows
};

ProgressState Progress;

bool ProgressWanted() {
    if (!Progress.asked) {
        Progress.terminal = isatty(STDERR_FILENO) == 1;
        Progress.asked = true;
    }
    return Progress.terminal;
}

}  // namespace

void ShowPackProgress(const std::string& name, std::uint64_t done, std::uint64_t total) {
    if (!ProgressWanted()) return;
    int percent = total == 0 ? 100 : static_cast<int>(done * 100 / total);
    if (Progress.shown && percent == Progress.percent && name == Progress.name) return;
    Progress.name = name;
    Progress.percent = percent;
    Progress.shown = true;
    std::fprintf(stderr, "\r\033[K%3d%%  %s", percent, Cp437ToUtf8(name).c_str());
    std::fflush(stderr);
}

void EndPackProgress() {
    if (!Progress.shown) return;
    std::fprintf(stderr, "\r\033[K");
    std::fflush(stderr);
    Progress.shown = false;
}
