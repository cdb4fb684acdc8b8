// The headless console back end: input comes from a script queued in advance, the grid is read
// back by the caller, and time is a virtual clock. Used by the tests and by the packer.
//
// Each poll takes at most one scripted event. Once the script is used up, any mouse button still
// held is let go, and a program that keeps waiting for input (a hundred waiting polls in a row)
// finds the input ended, so a key wait never hangs.
#include <deque>

#include "platform/backend.h"
#include "platform/headless.h"

namespace {

struct ScriptEvent {
    enum Kind { Key, Buttons, Break, End } kind;
    std::uint8_t ch;
    std::uint8_t scan;
    std::uint16_t buttons;
};

constexpr int EmptyWaitsBeforeEnd = 100;
constexpr unsigned UnlimitedWaitMs = 100;  // the virtual time a wait without a limit passes

struct HeadlessState {
    std::deque<ScriptEvent> script;
    int emptyWaits = 0;  // waiting polls in a row that found the script used up
    bool mouse = true;
    bool monochrome = false;
    std::uint64_t clockMs = 0;
    std::uint16_t buttons = 0;
    std::vector<unsigned> tones;
    std::vector<std::vector<std::string>> screens;
};

HeadlessState Headless;

}  // namespace

// ---- The back end
// --------------------------------------------------------------------------------

bool BackendStart(std::string& /*reason*/, bool& monochrome) {
    monochrome = Headless.monochrome;
    return true;
}

void BackendStop() {}
void BackendPresent(bool /*force*/) {}

void BackendPoll(int timeoutMs) {
    if (Headless.script.empty()) {
        // The end of the script lets go of any button still held, so a release loop ends.
        if (Headless.buttons != 0) {
            Headless.buttons = 0;
            ConsoleSetButtons(0);
        }
        if (timeoutMs == 0) return;
        Headless.clockMs += timeoutMs > 0 ? static_cast<unsigned>(timeoutMs) : UnlimitedWaitMs;
        // One empty wait is no end (a key-waiting test may follow a click); a program that
        // keeps waiting on a used-up script has lost its input.
        if (++Headless.emptyWaits >= EmptyWaitsBeforeEnd) {
            ConsoleRaiseGone(ConsoleEnd::InputEnded, 0);
        }
        return;
    }
    Headless.emptyWaits = 0;
    ScriptEvent event = Headless.script.front();
    Headless.script.pop_front();
    switch (event.kind) {
        case ScriptEvent::Key:
            Headless.screens.push_back(GridText());
            ConsolePushKey(event.ch, event.scan);
            break;
        case ScriptEvent::Buttons:
            Headless.buttons = event.buttons;
            ConsoleSetButtons(event.buttons);
            break;
        case ScriptEvent::Break:
            ConsoleRaiseBreak();
            break;
        case ScriptEvent::End:
            ConsoleRaiseGone(ConsoleEnd::InputEnded, 0);
            break;
    }
}

void BackendDelay(unsigned milliseconds) {
    Headless.clockMs += milliseconds;
}
std::uint64_t BackendNowMs() {
    return Headless.clockMs;
}
void BackendTone(unsigned hertz) {
    Headless.tones.push_back(hertz);
}
bool BackendMouseAvailable() {
    return Headless.mouse;
}

// ---- Scripting
// -----------------------------------------------------------------------------------

void HeadlessPushKey(std::uint8_t ch, std::uint8_t scan) {
    Headless.script.push_back({ScriptEvent::Key, ch, scan, 0});
}

void HeadlessPushText(const std::string& text) {
    for (char c : text) HeadlessPushKey(static_cast<std::uint8_t>(c), 0);
}

void HeadlessPushButtons(std::uint16_t buttons) {
    Headless.script.push_back({ScriptEvent::Buttons, 0, 0, buttons});
}

void HeadlessPushBreak() {
    Headless.script.push_back({ScriptEvent::Break, 0, 0, 0});
}
void HeadlessPushEnd() {
    Headless.script.push_back({ScriptEvent::End, 0, 0, 0});
}
std::size_t HeadlessPending() {
    return Headless.script.size();
}

void HeadlessReset() {
    Headless.script.clear();
    Headless.screens.clear();
    Headless.tones.clear();
    Headless.emptyWaits = 0;
}
void HeadlessSetMouse(bool present) {
    Headless.mouse = present;
}
void HeadlessSetMonochrome(bool monochrome) {
    Headless.monochrome = monochrome;
}
std::uint64_t HeadlessClockMs() {
    return Headless.clockMs;
}
const std::vector<unsigned>& HeadlessTones() {
    return Headless.tones;
}

std::string GridRow(int row) {
    std::string text(GridColumns, ' ');
    if (row < 1 || row > Console.rows) return text;
    const Cell* cells = Console.grid + (row - 1) * GridColumns;
    for (int c = 0; c < GridColumns; ++c)
        text[static_cast<std::size_t>(c)] = static_cast<char>(cells[c].ch);
    return text;
}

std::vector<std::string> GridText() {
    std::vector<std::string> rows;
    for (int r = 1; r <= Console.rows; ++r) rows.push_back(GridRow(r));
    return rows;
}

const std::vector<std::vector<std::string>>& HeadlessScreensAtKeys() {
    return Headless.screens;
}
