// Taking the terminal and giving it back (see termsession.h). Each taking and each giving back
// is one write on a descriptor of its own (a duplicate of standard output). A terminating signal
// or a break that comes while such a write, or a present's, is blocked on a terminal that takes
// nothing puts /dev/null in that descriptor's place, so the program can end. Crash signals
// restore the terminal with precomputed codes and re-raise.
#include "terminal/termsession.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>

#include "platform/backend.h"
#include "terminal/terminfo.h"
#include "terminal/termrender.h"
#include "terminal/termtype.h"

namespace terminal {

TerminalSession Session;

volatile sig_atomic_t TermSignal = 0;
volatile sig_atomic_t InterruptSignal = 0;
volatile sig_atomic_t WindowChanged = 0;
volatile sig_atomic_t StopAsked = 0;
volatile sig_atomic_t Continued = 0;
volatile sig_atomic_t Drawing = 0;
volatile sig_atomic_t DrawingCut = 0;

namespace {

constexpr char MouseOnCodes[] = "\033[?1000h\033[?1006h";  // button reports, SGR form
constexpr char MouseOffCodes[] = "\033[?1006l\033[?1000l";
constexpr int ShapeDefault = 0;  // the terminal's own default shape, whatever its user chose

// The signals the program ends on, and those that are faults of the program itself.
constexpr int EndingSignals[] = {SIGTERM, SIGHUP, SIGQUIT, SIGINT};
constexpr int CrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
// Every signal whose disposition is saved at start and put back at the end.
constexpr int TouchedSignals[] = {SIGTERM, SIGHUP,  SIGQUIT, SIGINT, SIGWINCH, SIGTSTP,
                                  SIGCONT, SIGSEGV, SIGBUS,  SIGFPE, SIGILL,   SIGABRT};
// How long a program that is ending on a signal or a break waits for a terminal that takes no
// output before it gives the rest of its output up.
constexpr int EndingGraceMs = 1000;
constexpr std::size_t EndingChunk = 64;  // bytes written at once while ending
constexpr int TouchedCount = sizeof(TouchedSignals) / sizeof(TouchedSignals[0]);
constexpr int RestoreMax = 512;

// What the session keeps for itself (zero at start, so it takes no room in the program file).
struct SessionKept {
    struct sigaction found[TouchedCount];  // dispositions as found, as TouchedSignals
    char restore[RestoreMax];              // what a crash handler writes to give the terminal back
    std::size_t restoreLength;             // bytes in `restore`
};

SessionKept Kept;

// Appends codes to the crash-restore string.
void AppendRestore(const std::string& codes) {
    for (char c : codes) {
        if (Kept.restoreLength + 1 < RestoreMax) Kept.restore[Kept.restoreLength++] = c;
    }
}

// Whether the program is ending on a signal, a break or the loss of its input.
bool Ending() {
    return TermSignal != 0 || InterruptSignal != 0 || DrawingCut != 0 ||
           ConsoleEndReason() != ConsoleEnd::None;
}

// Whether the terminal takes output within the grace time.
bool TerminalTakesOutput() {
    pollfd out{STDOUT_FILENO, POLLOUT, 0};
    return poll(&out, 1, EndingGraceMs) > 0 && (out.revents & POLLOUT) != 0;
}

// Writes the whole buffer to a descriptor with the async-signal-safe write.
void WriteAll(int fd, const char* data, std::size_t length) {
    while (length > 0) {
        ssize_t written = write(fd, data, length);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        data += written;
        length -= static_cast<std::size_t>(written);
    }
}

// Writes codes of the program's own to the terminal. While the program is ending, they go in
// small pieces, each only once the terminal takes output, so that a terminal that has stopped
// reading (a stalled connection) gives way instead of holding the end forever.
void WriteTerminal(const char* data, std::size_t length) {
    while (length > 0) {
        std::size_t piece = length;
        if (Ending()) {
            if (!TerminalTakesOutput()) return;
            if (piece > EndingChunk) piece = EndingChunk;
        }
        ssize_t written = write(STDOUT_FILENO, data, piece);
        if (written < 0 && errno == EINTR) continue;  // the next pass sees a signal that ends
        if (written <= 0) return;
        data += written;
        length -= static_cast<std::size_t>(written);
    }
}

// Puts /dev/null in the place of the output's descriptor: a write blocked on a terminal that
// takes nothing then completes, and nothing more is shown. Safe inside a signal handler.
void CutDrawing() {
    if (Session.drawFd >= 0 && Session.nullFd >= 0) dup2(Session.nullFd, Session.drawFd);
    DrawingCut = 1;
}

// Wakes the poll through the pipe. Safe inside a signal handler.
void WakePoll() {
    if (Session.wake[1] < 0) return;
    char byte = 1;
    ssize_t written = write(Session.wake[1], &byte, 1);
    (void)written;  // a full pipe is already awake
}

// A terminating signal or a break (SIGINT): flagged for the next poll, and a write blocked on a
// terminal that takes nothing cut off.
extern "C" void OnEndingSignal(int signal) {
    int saved = errno;
    if (signal == SIGINT) {
        InterruptSignal = 1;
    } else {
        TermSignal = signal;
    }
    if (Drawing != 0) CutDrawing();  // the write may be blocked on a terminal that takes nothing
    WakePoll();
    errno = saved;
}

// A resize, a stop asked from outside (SIGTSTP) or a continue (SIGCONT): flagged for the next
// poll, which acts on it outside the handler.
extern "C" void OnTerminalEvent(int signal) {
    int saved = errno;
    if (signal == SIGWINCH) WindowChanged = 1;
    if (signal == SIGTSTP) StopAsked = 1;
    if (signal == SIGCONT) Continued = 1;
    WakePoll();
    errno = saved;
}

// A fault of the program: give the terminal back with what is safe inside a handler, then die
// of the same signal.
extern "C" void OnCrash(int signal) {
    WriteAll(STDOUT_FILENO, Kept.restore, Kept.restoreLength);
    tcsetattr(STDIN_FILENO, TCSANOW, &Session.inputModes);
    if (Session.outputSeparate) tcsetattr(STDOUT_FILENO, TCSANOW, &Session.outputModes);
    ::signal(signal, SIG_DFL);
    raise(signal);
}

// Installs a handler for a signal.
void InstallHandler(int signal, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a signal ends the poll at once
    sigaction(signal, &action, nullptr);
}

// Whether a signal was ignored when the program started (as nohup and background jobs do).
bool FoundIgnored(int signal) {
    for (int i = 0; i < TouchedCount; ++i) {
        if (TouchedSignals[i] == signal) return Kept.found[i].sa_handler == SIG_IGN;
    }
    return false;
}

// Installs the program's handlers (a signal ignored at start stays ignored).
void InstallSignals() {
    for (int signal : EndingSignals) {
        if (!FoundIgnored(signal)) InstallHandler(signal, OnEndingSignal);  // ignored stays so
    }
    for (int signal : CrashSignals) InstallHandler(signal, OnCrash);
    InstallHandler(SIGWINCH, OnTerminalEvent);
    // SIGTSTP is taken over so that the terminal is given back before the program stops; where
    // it was ignored (no job control to continue the program), it stays ignored and Ctrl-Z does
    // nothing. SIGCONT's default (continue) happens anyway; the handler redraws.
    if (!FoundIgnored(SIGTSTP)) InstallHandler(SIGTSTP, OnTerminalEvent);
    InstallHandler(SIGCONT, OnTerminalEvent);
}

// Gives the terminal its modes as found: once the output sent has drained, or at once where
// the terminal has stopped taking output.
void LeaveRawMode(bool drain) {
    int when = drain ? TCSADRAIN : TCSANOW;
    tcsetattr(STDIN_FILENO, when, &Session.inputModes);
    if (Session.outputSeparate) tcsetattr(STDOUT_FILENO, when, &Session.outputModes);
}

// Adds the codes that take the terminal: its alternate screen, its line-drawing set, mouse
// reporting.
void AppendTake() {
    Drawn.out += Chosen.codes.altOn;
    Drawn.out += Chosen.codes.lineSetEnable;
    if (Chosen.mouse) Drawn.out += MouseOnCodes;
    Drawn.penKnown = false;  // whatever was left in force
    Drawn.lineSetOn = false;
    Drawn.cursorRow = Drawn.cursorColumn = -1;
}

// Adds the codes that give the terminal back as a full-screen program leaves it: attributes
// off, the cursor shown on the bottom row at the left, out of the alternate screen, mouse
// reporting off, the cursor in the terminal's default shape.
void AppendGiveBack() {
    if (Drawn.lineSetOn) Drawn.out += Chosen.codes.lineSetOff;
    Drawn.lineSetOn = false;
    Drawn.out += Chosen.codes.plain;
    Drawn.pen = PlainStyle;
    Drawn.penKnown = true;
    Drawn.out += Chosen.codes.cursorOn;
    Drawn.out += MoveCodes(Drawn.rows - 1, 0);
    Drawn.out += Chosen.codes.altOff;
    if (Chosen.mouse) Drawn.out += MouseOffCodes;
    // Shape 0 is the terminal's default (its user's bar or blinking cursor), where terminfo's
    // reset (Se) would force a steady block.
    if (Drawn.shapeSent) {
        Drawn.out += TerminfoWithoutPadding(TerminfoExpand(Chosen.setShape, ShapeDefault).c_str());
    }
    Drawn.cursorRow = Drawn.cursorColumn = -1;
    Drawn.cursorKnown = false;
}

}  // namespace

bool ReadModesAsFound(std::string& reason) {
    if (tcgetattr(STDIN_FILENO, &Session.inputModes) != 0) {
        reason = "the terminal's modes cannot be read";
        return false;
    }
    struct stat inputStat {};
    struct stat outputStat {};
    Session.outputSeparate = fstat(STDIN_FILENO, &inputStat) == 0 &&
                             fstat(STDOUT_FILENO, &outputStat) == 0 &&
                             inputStat.st_rdev != outputStat.st_rdev &&
                             tcgetattr(STDOUT_FILENO, &Session.outputModes) == 0;
    return true;
}

void CloseDrawing() {
    if (Session.drawFd >= 0) close(Session.drawFd);
    if (Session.nullFd >= 0) close(Session.nullFd);
    Session.drawFd = Session.nullFd = -1;
}

bool OpenDrawing() {
    Session.nullFd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    Session.drawFd = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    if (Session.drawFd >= 0) return true;
    CloseDrawing();
    return false;
}

void SaveSignals() {
    for (int i = 0; i < TouchedCount; ++i) sigaction(TouchedSignals[i], nullptr, &Kept.found[i]);
}

void RestoreSignals() {
    for (int i = 0; i < TouchedCount; ++i) sigaction(TouchedSignals[i], &Kept.found[i], nullptr);
}

bool EnterRawMode() {
    termios raw = Session.inputModes;
    // BRKINT off: a line break condition raises no SIGINT. ICRNL, INLCR, IGNCR off: Enter
    // arrives as CR (13), as the PC keyboard gives it, and Ctrl-J stays 10. IXON off: Ctrl-S
    // and Ctrl-Q are keys rather than output flow control. ISTRIP off, CS8 and no parity:
    // all eight bits of UTF-8 text arrive. PARMRK, IGNBRK off: no marks inserted into input.
    raw.c_iflag &=
        ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    raw.c_cflag |= CS8;
    // OPOST off: the bytes written reach the terminal unchanged (no LF to CR LF, no tabs
    // expanded), as the cursor motion expects.
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    // ICANON off: bytes are read as they come, without line editing. ECHO, ECHONL off: keys
    // are not echoed; the program draws everything. ISIG off: Ctrl-C arrives as byte 3 and is
    // Ctrl-Break; Ctrl-Z arrives as byte 26 and suspends the program only once the terminal is
    // given back (Suspend); Ctrl-\ is a plain key. IEXTEN off: Ctrl-V and Ctrl-O are keys.
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    // A read returns as soon as one byte is there; poll does all the waiting.
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) return false;
    if (Session.outputSeparate) {
        termios out = Session.outputModes;
        out.c_oflag &= ~static_cast<tcflag_t>(OPOST);
        tcsetattr(STDOUT_FILENO, TCSANOW, &out);
    }
    return true;
}

void TakeTerminal() {
    Drawn.shapeSent = false;
    Drawn.out.clear();
    AppendTake();
    SendOutput();
    Session.taken = true;
}

void PrepareRestore() {
    // Mouse reporting off, the cursor's shape and visibility back, attributes off, out of the
    // alternate screen.
    Kept.restoreLength = 0;
    if (Chosen.mouse) AppendRestore(MouseOffCodes);
    if (Chosen.setShape != nullptr) {
        AppendRestore(
            TerminfoWithoutPadding(TerminfoExpand(Chosen.setShape, ShapeDefault).c_str()));
    }
    AppendRestore(Chosen.codes.plain);
    AppendRestore(Chosen.codes.cursorOn);
    AppendRestore(Chosen.codes.altOff);
}

void ArmSignals() {
    TermSignal = 0;
    InterruptSignal = 0;
    WindowChanged = 0;
    StopAsked = 0;
    Continued = 0;
    DrawingCut = 0;
    if (pipe2(Session.wake, O_NONBLOCK | O_CLOEXEC) != 0) {
        Session.wake[0] = Session.wake[1] = -1;
    }
    InstallSignals();
}

void CloseWakePipe() {
    if (Session.wake[0] >= 0) close(Session.wake[0]);
    if (Session.wake[1] >= 0) close(Session.wake[1]);
    Session.wake[0] = Session.wake[1] = -1;
}

void WriteDrawing(const std::string& codes) {
    Drawing = 1;
    WriteAll(Session.drawFd >= 0 ? Session.drawFd : STDOUT_FILENO, codes.data(), codes.size());
    Drawing = 0;
}

// Gives the terminal back as it was found: out of the alternate screen (at the end, on a
// terminal without one, the picture wiped), mouse reporting off, the cursor shown in the
// terminal's default shape, attributes off, the modes as found. Where the program is ending
// and the terminal takes no output, or stops taking it meanwhile, the output is cut off and the
// restoring codes go out only as far as the terminal takes them. Where memory has run out and
// the codes cannot be made, the crash restore made when the terminal was taken goes instead.
void GiveTerminalBack(bool atEnd) {
    bool stuck = DrawingCut != 0 || (Ending() && !TerminalTakesOutput());
    Drawn.out.clear();
    if (!stuck) {
        try {
            // Without an alternate screen to leave, the installer's picture is wiped instead.
            if (atEnd && !Chosen.altScreen) AppendClear();
            AppendGiveBack();
            SendOutput();
            stuck = DrawingCut != 0;
        } catch (const std::bad_alloc&) {
            // Memory has run out and the codes cannot be made: the crash restore made when the
            // terminal was taken goes instead.
            Drawn.out.clear();
            stuck = true;
        }
    }
    if (stuck) {
        CutDrawing();
        WriteTerminal(Kept.restore, Kept.restoreLength);
    }
    Session.taken = false;
    LeaveRawMode(!stuck);
}

// Takes the terminal again after the program continued: its modes, mouse reporting, the
// alternate screen, and the whole grid, at the terminal's size now.
void TakeTerminalAgain() {
    Continued = 0;
    if (ConsoleGone()) return;  // the program is ending; nothing more is shown
    if (Session.taken) {
        // Stopped by SIGSTOP, which cannot be caught: what the shell did to the terminal
        // meanwhile is unknown, so the terminal is given back and taken again from scratch.
        AppendGiveBack();
        SendOutput();
    }
    EnterRawMode();
    AppendTake();
    SendOutput();
    Session.taken = true;
    Drawn.cursorKnown = false;
    TakeResize();
}

// Suspends the program as a full-screen program does: the terminal given back, then stopped
// with SIGTSTP's default action, which the shell reports; once continued, the terminal taken
// again and everything redrawn. Ctrl-Z stops the whole process group, as the terminal's own
// Ctrl-Z would (a script or make that started the program stops with it, so the shell sees
// the job stop); SIGTSTP from outside stops this process alone, the one it was sent to.
void Suspend(bool wholeGroup) {
    StopAsked = 0;
    if (FoundIgnored(SIGTSTP)) return;  // nobody could continue the program
    GiveTerminalBack(false);
    struct sigaction stop {};
    stop.sa_handler = SIG_DFL;  // the default action: stop
    sigemptyset(&stop.sa_mask);
    sigaction(SIGTSTP, &stop, nullptr);
    kill(wholeGroup ? 0 : getpid(), SIGTSTP);
    // Here the program has been continued (SIGCONT).
    InstallHandler(SIGTSTP, OnTerminalEvent);
    TakeTerminalAgain();
}

// Hands the flagged signals to the console.
void TakeSignals() {
    if (InterruptSignal != 0) {
        InterruptSignal = 0;
        ConsoleRaiseBreak();
    }
    if (TermSignal != 0) {
        int signal = TermSignal;
        TermSignal = 0;
        ConsoleRaiseGone(ConsoleEnd::Signal, signal);
    }
}

void DrainWakePipe() {
    char bytes[64];
    while (read(Session.wake[0], bytes, sizeof bytes) > 0) {
    }
}

void RaisePendingSignal() {
    int pending = TermSignal;
    if (pending != 0 && ConsoleEndSignal() == 0) {
        ::signal(pending, SIG_DFL);
        raise(pending);
    }
}

}  // namespace terminal
