// The console core: BIOS video state over the cell grid, the keystroke queue, the mouse button
// word, Ctrl-Break and the loss of the console, teletype output, and when to present the grid.
//
// Keystrokes wait in a ring of (character, scan code) pairs filled by the back end. Presenting
// is paced: before every wait for input the grid is shown if anything was written since the
// last time; during long work (ConsoleBusy) at most about 30 times a second.
#include "platform/console.h"

#include <csignal>
#include <cstring>

#include "platform/backend.h"
#include "platform/drives.h"
#include "platform/exitcodes.h"
#include "platform/keycodes.h"
#include "platform/program.h"

ConsoleState Console;

namespace {

constexpr int KeyRingSize = 256;
constexpr int WaitForInputMs = -1;  // a back end poll that waits until something arrives
constexpr unsigned PresentGapMs = 33;
constexpr unsigned BusyPollGapMs = 20;
constexpr std::uint16_t MouseVectorWhenPresent = 0x0DA0;

struct Keystroke {
    std::uint8_t ch;
    std::uint8_t scan;
};

struct InputState {
    Keystroke ring[KeyRingSize];
    int head = 0;              // next keystroke to read
    int count = 0;             // keystrokes waiting
    bool scanPending = false;  // the scan code of an extended key is still to be read
    std::uint8_t pendingScan = 0;
    std::uint16_t buttons = 0;       // mouse button word
    std::uint32_t arrivals = 0;      // bumped by every key, button change, break and loss
    std::uint32_t arrivalsSeen = 0;  // `arrivals` when the key-waiting test last answered
    bool breakPending = false;
    bool wheelKeys = false;  // the mouse wheel's turns are delivered as keys
    ConsoleEnd end = ConsoleEnd::None;
    int endSignal = 0;
    bool gone = false;
    bool started = false;
    std::uint32_t presentedWrites = ~0u;  // grid write count when last presented
    std::uint64_t lastPresentMs = 0;
    std::uint64_t lastBusyPollMs = 0;
};

InputState Input;

void ClearKeys() {
    Input.head = 0;
    Input.count = 0;
    Input.scanPending = false;
}

// Shows the grid if anything changed since it was last shown.
void PresentIfChanged() {
    if (Input.gone || Console.writes == Input.presentedWrites) return;
    BackendPresent(false);
    Input.presentedWrites = Console.writes;
    Input.lastPresentMs = BackendNowMs();
}

// Acts on a Ctrl-Break or a lost console: both end the program.
void CheckEnd() {
    if (Input.gone) {
        EndProgram(ProgramEnding() ? ExitCode() : 0);
    }
    if (Input.breakPending) {
        Input.breakPending = false;
        ClearKeys();
        Input.end = ConsoleEnd::Break;
        ConsoleWriteChar('^');
        ConsoleWriteChar('C');
        ConsoleWriteChar('\r');
        ConsoleWriteChar('\n');
        EndProgram(ExitCtrlBreak);
    }
}

bool KeyWaiting() {
    return Input.scanPending || Input.count > 0;
}

void ScrollUp() {
    std::uint8_t attr = Console.grid[(Console.cursorRow * GridColumns) + Console.cursorColumn].attr;
    std::memmove(Console.grid, Console.grid + GridColumns,
                 sizeof(Cell) * GridColumns * static_cast<std::size_t>(Console.rows - 1));
    Cell* last = Console.grid + GridColumns * (Console.rows - 1);
    for (int c = 0; c < GridColumns; ++c) last[c] = Cell{' ', attr};
}

}  // namespace

// ---- Video
// ---------------------------------------------------------------------------------------

void SetTextMode(std::uint16_t modeWord) {
    std::uint8_t mode = static_cast<std::uint8_t>(modeWord & 0xFF);
    if (mode != 7 && mode > 3) mode = 3;
    bool tall = (modeWord & 0x100) != 0;
    Console.rows = tall ? GridMaxRows : 25;
    Console.modeWord = static_cast<std::uint16_t>(mode | (tall ? 0x100 : 0));
    for (Cell& cell : Console.grid) cell = Cell{' ', 0x07};
    Console.cursorColumn = 0;
    Console.cursorRow = 0;
    if (mode == 7) {
        Console.cursorStart = 11;
        Console.cursorEnd = 12;
    } else {
        Console.cursorStart = 6;
        Console.cursorEnd = 7;
    }
    NoteGridWrite();
}

std::uint16_t ConsoleModeWord() {
    return Console.modeWord;
}
std::uint8_t ConsoleLastRow() {
    return static_cast<std::uint8_t>(Console.rows - 1);
}
std::uint8_t VideoModeNumber() {
    return static_cast<std::uint8_t>(Console.modeWord & 0xFF);
}
std::uint8_t ActivePage() {
    return 0;
}

void BiosSetCursor(std::uint8_t /*page*/, std::uint8_t row, std::uint8_t column) {
    Console.cursorRow = row;
    Console.cursorColumn = column;
    NoteGridWrite();
}

void BiosReadCursor(std::uint8_t /*page*/, std::uint8_t& row, std::uint8_t& column,
                    std::uint8_t& start, std::uint8_t& end) {
    row = Console.cursorRow;
    column = Console.cursorColumn;
    start = Console.cursorStart;
    end = Console.cursorEnd;
}

void BiosSetCursorShape(std::uint8_t start, std::uint8_t end) {
    Console.cursorStart = start;
    Console.cursorEnd = end;
    NoteGridWrite();
}

void BiosSetBlink(bool blink) {
    Console.blink = blink;
    NoteGridWrite();
}

bool AdapterIsEgaOrBetter() {
    return true;
}

// ---- Keyboard
// ------------------------------------------------------------------------------------

// Blocks only when nothing arrived since the test last answered: a button change taken by a
// caller's mouse poll in between (a click and its release) is news, and the caller's loop must
// see the test answer at once to act on it.
bool KeyPressed() {
    CheckEnd();
    if (KeyWaiting()) return true;
    PresentIfChanged();
    BackendPoll(Input.arrivals != Input.arrivalsSeen ? 0 : WaitForInputMs);
    Input.arrivalsSeen = Input.arrivals;
    CheckEnd();
    return KeyWaiting();
}

std::uint8_t ReadKey() {
    // While a key is awaited a person may change the destination's tree: every path after it is
    // walked afresh.
    ForgetKeptDirectories();
    for (;;) {
        if (Input.scanPending) {
            Input.scanPending = false;
            return Input.pendingScan;
        }
        CheckEnd();
        if (Input.count > 0) {
            Keystroke key = Input.ring[Input.head];
            Input.head = (Input.head + 1) % KeyRingSize;
            --Input.count;
            if (key.ch == 0) {
                Input.scanPending = true;
                Input.pendingScan = key.scan;
            }
            return key.ch;
        }
        PresentIfChanged();
        BackendPoll(WaitForInputMs);
    }
}

void ReadConsoleLine() {
    constexpr int MaxLine = 127;
    int length = 0;
    for (;;) {
        std::uint8_t ch = ReadKey();
        if (ch == 0) {
            ReadKey();  // an extended key is no text
        } else if (ch == '\r') {
            ConsoleWriteChar('\r');
            ConsoleWriteChar('\n');
            return;
        } else if (ch == 8) {
            if (length > 0) {
                --length;
                ConsoleWriteChar(8);
                ConsoleWriteChar(' ');
                ConsoleWriteChar(8);
            }
        } else if (ch >= 32 && length < MaxLine) {
            ++length;
            ConsoleWriteChar(ch);
        }
    }
}

// ---- Mouse
// ---------------------------------------------------------------------------------------

std::uint16_t MouseVectorOffset() {
    return BackendMouseAvailable() ? MouseVectorWhenPresent : 0;
}
std::uint16_t MouseReset() {
    return BackendMouseAvailable() ? 0xFFFF : 0;
}

std::uint16_t MouseButtons() {
    BackendPoll(0);
    return Input.buttons;
}

// ---- Tones and time
// ------------------------------------------------------------------------------

void ToneOn(unsigned hertz) {
    BackendTone(hertz);
}
void ToneOff() {
    BackendTone(0);
}

void Delay(unsigned milliseconds) {
    PresentIfChanged();
    BackendDelay(milliseconds);
}

// ---- Break, console loss and presenting
// ----------------------------------------------------------

void ConsoleBusy() {
    std::uint64_t now = BackendNowMs();
    if (now - Input.lastBusyPollMs >= BusyPollGapMs) {
        Input.lastBusyPollMs = now;
        BackendPoll(0);
        CheckEnd();
    }
    if (now - Input.lastPresentMs >= PresentGapMs) PresentIfChanged();
}

void ConsoleInterrupted() {
    BackendPoll(0);
    CheckEnd();
}

ConsoleEnd ConsoleEndReason() {
    return Input.end;
}
bool ConsoleGone() {
    return Input.gone;
}
int ConsoleEndSignal() {
    return Input.endSignal;
}

void ConsoleWriteChar(std::uint8_t ch) {
    switch (ch) {
        case '\r':
            Console.cursorColumn = 0;
            break;
        case '\n':
            if (Console.cursorRow + 1 >= Console.rows) {
                ScrollUp();
            } else {
                ++Console.cursorRow;
            }
            break;
        case 8:
            if (Console.cursorColumn > 0) --Console.cursorColumn;
            break;
        case 7:
            break;
        default: {
            if (Console.cursorRow >= Console.rows) Console.cursorRow = Console.rows - 1;
            if (Console.cursorColumn >= GridColumns) Console.cursorColumn = GridColumns - 1;
            Cell& cell = Console.grid[Console.cursorRow * GridColumns + Console.cursorColumn];
            cell.ch = ch;
            if (++Console.cursorColumn >= GridColumns) {
                Console.cursorColumn = 0;
                ConsoleWriteChar('\n');
            }
        }
    }
    NoteGridWrite();
}

void PresentConsole() {
    PresentIfChanged();
}

// ---- Delivery from the back end
// ------------------------------------------------------------------

void ConsolePushKey(std::uint8_t ch, std::uint8_t scan) {
    // A turn of the wheel is a key only while a panel that scrolls asks for it.
    if (ch == 0 && (scan == WheelUpScan || scan == WheelDownScan) && !Input.wheelKeys) return;
    if (Input.count >= KeyRingSize) return;  // a full buffer drops the key, as the BIOS does
    Input.ring[(Input.head + Input.count) % KeyRingSize] = Keystroke{ch, scan};
    ++Input.count;
    ++Input.arrivals;
}

void SetWheelKeys(bool on) {
    Input.wheelKeys = on;
}

void ConsoleSetButtons(std::uint16_t buttons) {
    if (buttons != Input.buttons) ++Input.arrivals;
    Input.buttons = buttons;
}

void ConsoleRaiseBreak() {
    Input.breakPending = true;
    ++Input.arrivals;
}

void ConsoleRaiseGone(ConsoleEnd reason, int signal) {
    if (Input.gone) return;
    ++Input.arrivals;
    Input.gone = true;
    Input.end = reason;
    Input.endSignal = signal;
}

// ---- Start and end
// -------------------------------------------------------------------------------

bool StartConsole(std::string& reason) {
    bool monochrome = false;
    if (!BackendStart(reason, monochrome)) return false;
    Input.started = true;
    SetBusyHook(ConsoleBusy);
    SetInterruptedHook(ConsoleInterrupted);
    Console.monochrome = monochrome;
    Console.blink = true;
    SetTextMode(monochrome ? 7 : 3);
    return true;
}

void StopConsole() {
    if (!Input.started) return;
    Input.started = false;
    SetBusyHook(nullptr);
    SetInterruptedHook(nullptr);
    BackendStop();
}

void ReraiseEndingSignal() {
    int signal = Input.endSignal;
    if (signal == 0) return;
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}
