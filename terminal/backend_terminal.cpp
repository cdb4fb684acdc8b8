// The terminal console back end: shows the console's grid on the terminal the program runs in
// and brings the terminal's keys and mouse reports in. Its entry points (platform/backend.h)
// call the wing's parts: the choice of the terminal type and its entry (termtype), taking and
// giving back the terminal with its signals (termsession), rendering the grid (termrender) and
// the input (terminput). This file holds no state of its own.
#include <langinfo.h>
#include <poll.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/backend.h"
#include "platform/program.h"
#include "terminal/termdraw.h"
#include "terminal/terminput.h"
#include "terminal/termrender.h"
#include "terminal/termsession.h"
#include "terminal/termtype.h"

using namespace terminal;

namespace {

// Whether standard input and output are a terminal, TERM names its type (in `termName`) and
// SFX_COLORS, where set, is a depth; else false with the reason.
bool CheckSetting(const char*& termName, std::string& reason) {
    if (isatty(STDIN_FILENO) == 0 || isatty(STDOUT_FILENO) == 0) {
        reason = "standard input and output must both be a terminal";
        return false;
    }
    termName = std::getenv("TERM");
    if (termName == nullptr || termName[0] == '\0') {
        reason = "TERM is not set, so the type of this terminal is unknown";
        return false;
    }
    DepthFacts setting;
    setting.forced = std::getenv("SFX_COLORS");
    if (!ChooseColourDepth(setting).valid) {
        reason = std::string("SFX_COLORS is \"") + setting.forced +
                 "\"; it must be mono, 8, 16, 256 or truecolor";
        return false;
    }
    return true;
}

// Takes the user's locale; true when its characters are UTF-8.
bool TakeLocale() {
    std::setlocale(LC_ALL, "");
    return std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
}

// Takes the terminal over: false with the reason, and the terminal as found, where it cannot.
bool StartTerminal(std::string& reason) {
    const char* termName = nullptr;
    if (!CheckSetting(termName, reason)) return false;
    bool unicode = TakeLocale();
    if (!ReadModesAsFound(reason)) return false;
    if (!ChooseTerminalType(termName, reason)) return false;
    if (!OpenDrawing()) {
        reason = "the terminal cannot be opened for drawing";
        return false;
    }
    SaveSignals();
    ReadSize(true);
    ChooseLook(unicode);
    if (!EnterRawMode()) {
        RestoreSignals();
        CloseDrawing();
        reason = "the terminal's modes cannot be set";
        return false;
    }
    ChooseExtras();
    TakeTerminal();
    PrepareRestore();
    StartInput(unicode);
    ArmSignals();
    Session.started = true;
    ForgetShown();
    return true;
}

// Says, once the terminal shows its own screen again, where the line stays readable, which
// entry drove a terminal whose own type had none.
void SayTypeUsed() {
    if (Chosen.typeAsked.empty()) return;
    std::fprintf(stderr,
                 "%s: the terminal type \"%s\" (TERM) has no terminfo entry on this machine; "
                 "the terminal was driven as \"%s\"\n",
                 InvokedName().c_str(), Chosen.typeAsked.c_str(), Chosen.typeUsed.c_str());
}

}  // namespace

bool BackendStart(std::string& reason, bool& monochrome) {
    if (!Session.started && !StartTerminal(reason)) return false;
    monochrome = Chosen.depth == ColourDepth::None;
    return true;
}

void BackendStop() {
    if (!Session.started) return;
    Session.started = false;
    GiveTerminalBack(true);
    RestoreSignals();
    CloseDrawing();
    CloseWakePipe();
    SayTypeUsed();
    // A terminating signal that came after the console last looked still ends the program,
    // now that the terminal is back as it was.
    RaisePendingSignal();
}

void BackendPresent(bool force) {
    if (WindowChanged != 0) {
        TakeResize();
        return;
    }
    Render(force);
}

void BackendPoll(int timeoutMs) {
    if (!Session.started) return;
    TakeSignals();
    PollInput(timeoutMs, Drawn.noticeShown);
    TakeSignals();
    if (StopAsked != 0 && !ConsoleGone()) Suspend(StopAsked == 2);
    if (Continued != 0) TakeTerminalAgain();
    if (WindowChanged != 0) TakeResize();
}

void BackendDelay(unsigned milliseconds) {
    std::uint64_t deadline = MonotonicMs() + milliseconds;
    for (;;) {
        std::uint64_t now = MonotonicMs();
        if (now >= deadline || ConsoleGone()) return;
        if (Session.started) {
            BackendPoll(static_cast<int>(deadline - now));
        } else {
            poll(nullptr, 0, static_cast<int>(deadline - now));
        }
    }
}

std::uint64_t BackendNowMs() {
    return MonotonicMs();
}

// Tones stay silent: a terminal has no speaker to tune, and its bell is no tone.
void BackendTone(unsigned /*hertz*/) {}

bool BackendMouseAvailable() {
    return Chosen.mouse;
}
