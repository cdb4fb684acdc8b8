// The packer's progress line. State: whether it may show at all (-q, stderr a terminal), the
// work counted in bytes since it began, when it began and when it was last drawn, and how many
// columns the line on the terminal takes, so that a shorter text blanks out the rest and the end
// clears exactly what stands there. Only "\r" and spaces are sent, which every terminal knows.
#include "pack/packprogress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace {

using Clock = std::chrono::steady_clock;

constexpr double ShowAfterSeconds = 1.0;  // shorter work shows no line at all
constexpr double RedrawSeconds = 0.25;    // the line changes at most four times a second

struct ProgressState {
    bool quiet = false;          // -q was given
    bool active = false;         // work is being counted
    bool terminal = false;       // stderr is a terminal (asked when the work begins)
    std::uint64_t total = 0;     // bytes of work in all
    std::uint64_t done = 0;      // bytes of it done
    Clock::time_point start;     // when the work began
    Clock::time_point drawn;     // when the line was last drawn
    std::size_t shownWidth = 0;  // columns the line takes on the terminal (0: none shown)
};

ProgressState Progress;

// A byte count in the unit that keeps it under 1024, with one decimal past bytes.
std::string SizeText(double bytes) {
    const char* units[] = {"B", "KiB", "MiB", "GiB", "TiB"};
    int unit = 0;
    while (bytes >= 1024 && unit < 4) {
        bytes /= 1024;
        ++unit;
    }
    char text[32];
    if (unit == 0) {
        std::snprintf(text, sizeof text, "%.0f B", bytes);
    } else {
        std::snprintf(text, sizeof text, "%.1f %s", bytes, units[unit]);
    }
    return text;
}

// Seconds as m:ss, or h:mm:ss from an hour on.
std::string DurationText(double seconds) {
    long whole = static_cast<long>(seconds + 0.5);
    char text[32];
    if (whole >= 3600) {
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", whole / 3600, whole / 60 % 60,
                      whole % 60);
    } else {
        std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
    }
    return text;
}

// The terminal's width in columns, or 0 when it does not say.
std::size_t TerminalColumns() {
    winsize size{};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0) return 0;
    return size.ws_col;
}

// Writes the line over the one shown.
void DrawProgress(Clock::time_point now) {
    double seconds = std::chrono::duration<double>(now - Progress.start).count();
    std::string text = PackProgressText(Progress.done, Progress.total, seconds);
    // A line as wide as the terminal would wrap, and "\r" would no longer reach its start.
    std::size_t columns = TerminalColumns();
    if (columns > 1 && text.size() >= columns) text.resize(columns - 1);
    std::size_t width = text.size();
    if (width < Progress.shownWidth) text.append(Progress.shownWidth - width, ' ');
    std::fprintf(stderr, "\r%s", text.c_str());
    std::fflush(stderr);
    Progress.shownWidth = std::max(width, std::size_t{1});
    Progress.drawn = now;
}

}  // namespace

std::string PackProgressText(std::uint64_t done, std::uint64_t total, double seconds) {
    if (done > total) done = total;
    std::string text =
        SizeText(static_cast<double>(done)) + " of " + SizeText(static_cast<double>(total));
    int percent = total == 0 ? 100 : static_cast<int>(done * 100 / total);
    text += " (" + std::to_string(percent) + "%)";
    if (done == 0 || seconds <= 0) return text + ", --:-- left";
    double rate = static_cast<double>(done) / seconds;
    text += ", " + SizeText(rate) + "/s";
    text += ", " + DurationText(static_cast<double>(total - done) / rate) + " left";
    return text;
}

void SetPackProgressQuiet(bool quiet) {
    Progress.quiet = quiet;
}

void BeginPackProgress(std::uint64_t total) {
    EndPackProgress();
    Progress.active = true;
    Progress.terminal = !Progress.quiet && isatty(STDERR_FILENO) == 1;
    Progress.total = total;
    Progress.done = 0;
    Progress.start = Clock::now();
}

void AddPackWork(std::uint64_t bytes) {
    Progress.total += bytes;
}

void AdvancePackProgress(std::uint64_t bytes) {
    Progress.done += bytes;
    if (!Progress.active || !Progress.terminal) return;
    Clock::time_point now = Clock::now();
    if (Progress.shownWidth == 0) {
        if (std::chrono::duration<double>(now - Progress.start).count() < ShowAfterSeconds) return;
    } else if (std::chrono::duration<double>(now - Progress.drawn).count() < RedrawSeconds) {
        return;
    }
    DrawProgress(now);
}

void EndPackProgress() {
    if (Progress.shownWidth != 0) {
        std::fprintf(stderr, "\r%s\r", std::string(Progress.shownWidth, ' ').c_str());
        std::fflush(stderr);
    }
    Progress.shownWidth = 0;
    Progress.active = false;
}
