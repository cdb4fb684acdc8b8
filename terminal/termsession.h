// Taking the terminal and giving it back: its modes (raw while the program has it, as found
// afterwards), the signal dispositions (saved, replaced by handlers of our own, put back), the
// descriptor output goes on and /dev/null to cut it off with, suspending on Ctrl-Z or SIGTSTP
// and taking the terminal again on SIGCONT, and the restore on every way out: the end, a
// terminating signal, a fault of the program (precomputed codes written from the handler).
//
// State: `Session`, and the flags the signal handlers set, which BackendPoll turns into console
// events (signals only set flags and wake the poll through a pipe); inside termsession.cpp, the
// signal dispositions as found and the crash handler's restoring codes.
#pragma once

#include <signal.h>
#include <termios.h>

#include <string>

namespace terminal {

// The terminal as found, and what the program holds of it.
struct TerminalSession {
    bool started = false;         // between a successful BackendStart and BackendStop
    bool taken = false;           // the terminal is in the program's modes and on its screen
    termios inputModes{};         // standard input's modes as found
    termios outputModes{};        // standard output's, when it is a different terminal
    bool outputSeparate = false;  // standard output is not the terminal of standard input
    int drawFd = -1;              // the descriptor output goes on (a duplicate of standard output)
    int nullFd = -1;              // /dev/null, put in `drawFd`'s place to cut the output off
    int wake[2] = {-1, -1};       // the signal handlers' pipe to wake the poll
};

extern TerminalSession Session;

// Flags set by the signal handlers.
extern volatile sig_atomic_t TermSignal;  // SIGTERM, SIGHUP or SIGQUIT not yet handed on
extern volatile sig_atomic_t InterruptSignal;
extern volatile sig_atomic_t WindowChanged;
extern volatile sig_atomic_t StopAsked;   // SIGTSTP from outside (1) or Ctrl-Z (2): suspend
extern volatile sig_atomic_t Continued;   // SIGCONT: take the terminal again and redraw
extern volatile sig_atomic_t Drawing;     // output is being sent (it may block in write)
extern volatile sig_atomic_t DrawingCut;  // output goes to /dev/null: nothing more shows

// Reads the modes of the terminal as found; false with the reason where it has none.
bool ReadModesAsFound(std::string& reason);
// Opens the output's own descriptor of the terminal, and /dev/null to cut it off with (where
// there is none, a blocked write cannot be cut off, and the rest still works).
bool OpenDrawing();
// Closes what OpenDrawing opened.
void CloseDrawing();
// Saves the disposition of every signal the program handles.
void SaveSignals();
// Puts back the dispositions SaveSignals saved.
void RestoreSignals();
// Puts the terminal into the program's mode: every byte as typed, nothing echoed, nothing
// added to the output.
bool EnterRawMode();
// Takes the terminal at start: its alternate screen, its line-drawing set, mouse reporting.
void TakeTerminal();
// Prepares what a crash handler sends to give the terminal back.
void PrepareRestore();
// Clears the signal flags, opens the wake pipe and installs the handlers.
void ArmSignals();
// Closes the wake pipe.
void CloseWakePipe();
// Sends codes in one write on the output's descriptor, so that a terminating signal or a break
// cuts a write blocked on a terminal that takes nothing.
void WriteDrawing(const std::string& codes);
// Gives the terminal back as it was found (`atEnd`: for good, not for a suspend).
void GiveTerminalBack(bool atEnd);
// Takes the terminal again after the program continued, and shows everything again.
void TakeTerminalAgain();
// Suspends the program as a full-screen program does (`wholeGroup`: on Ctrl-Z), and takes the
// terminal again once it continues.
void Suspend(bool wholeGroup);
// Hands the flagged signals to the console.
void TakeSignals();
// Empties the wake pipe.
void DrainWakePipe();
// Ends the program on a terminating signal that came after the console last looked.
void RaisePendingSignal();

}  // namespace terminal
