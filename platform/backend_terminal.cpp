// The terminal console back end: shows the console's grid on the terminal the program runs in
// and brings the terminal's keys and mouse reports in.
//
// State: the terminal as found (its modes on standard input, and on standard output when that
// is another terminal; the signal dispositions; TERM, and the terminfo entry used in its place
// when it had none), the terminfo entry it is driven with, its size in rows and columns, whether
// the program has it (raw modes, the alternate screen), what it can do (colour depth, Unicode or
// not, the line-drawing letters, mouse reporting, cursor shapes), a copy of the grid as last
// shown (`shown`, in grid cells, the rows shown from the top, with the origin of the grid on the
// terminal in 0-based terminal rows and columns), whether the size notice hides the grid, and
// the key decoder with its button pacer.
//
// Output: every byte is the program's own, made from the terminfo entry (platform/terminfo.h):
// the alternate screen entered and left, the terminal cleared, the size notice, the cursor
// shown and hidden, and the grid's cells, with terminfo's cursor, attribute and line-drawing
// codes and the colour codes of the chosen depth (terminfo's, or SGR codes of our own where the
// depth goes beyond what terminfo claims), only for the cells that differ from `shown`, with the
// attributes already in force skipped. Each present, each taking and each giving back of the
// terminal is one write on a descriptor of its own (a duplicate of standard output). Between
// presents the terminal's attributes are the defaults. A terminating signal or a break that
// comes while such a write is blocked on a terminal that takes nothing puts /dev/null in that
// descriptor's place, so the program can end. Input is read from standard input directly and
// decoded by termkeys.
// Signals only set flags and wake the poll through a pipe; BackendPoll turns them into console
// events, suspends the program (SIGTSTP, Ctrl-Z) and takes the terminal again when it continues
// (SIGCONT). Crash signals restore the terminal with precomputed strings and re-raise.
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cwchar>
#include <new>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/codepage.h"
#include "platform/program.h"
#include "platform/termdraw.h"
#include "platform/terminfo.h"
#include "platform/termkeys.h"

namespace {

constexpr int InputChunk = 512;
// A grid of 25 rows may be shown without its last row, which holds nothing but the bottom edge
// of the screen's frame, so that it fits a terminal of 24 rows (most emulators' default size).
constexpr int FramedRows = 25;
constexpr int RestoreMax = 512;
constexpr char MouseOnCodes[] = "\033[?1000h\033[?1006h";  // button reports, SGR form
constexpr char MouseOffCodes[] = "\033[?1006l\033[?1000l";
constexpr int ShapeBlinkingBlock = 1;  // DECSCUSR cursor styles
constexpr int ShapeBlinkingUnderline = 3;
constexpr int ShapeDefault = 0;  // the terminal's own default shape, whatever its user chose
// The size of a terminal that reports none and whose entry names none.
constexpr int DefaultRows = 24;
constexpr int DefaultColumns = 80;

// Families of terminal types that speak xterm's language: a TERM of one of these names, or of
// one of them followed by "-" and more (xterm-kitty, st-256color), that has no terminfo entry
// on this machine (common over ssh) is driven as the first of FallbackTypes that has one.
constexpr const char* XtermFamilies[] = {"xterm",   "kitty",   "alacritty", "foot",
                                         "wezterm", "st",      "ghostty",   "contour",
                                         "gnome",   "konsole", "vte"};
constexpr const char* FallbackTypes[] = {"xterm-256color", "xterm"};
constexpr const char* SuggestedType = "xterm-256color";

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

// The style of the terminal's default attributes.
constexpr CellStyle PlainStyle{-1, -1, false, false, false, false};

// How one code page 437 code is put on this terminal.
struct GlyphOut {
    std::string text;      // the bytes that show it (UTF-8, a line-drawing byte, or ASCII)
    bool lineSet = false;  // `text` is shown in the line-drawing set
};

// The terminfo codes the terminal is driven with, padding removed; empty where the terminal has
// none. The templates point into the entry's table.
struct DrawCodes {
    const char* moveTo = nullptr;  // cup, a template of row and column
    std::string plain;             // sgr0: every attribute off
    std::string bold, blink, reverse, underline;
    std::string lineSetOn, lineSetOff;  // smacs, rmacs
    std::string lineSetEnable;          // enacs: makes the line-drawing set available
    std::string wrapOff, wrapOn;        // rmam, smam
    bool lastCellScrolls = false;       // writing the bottom right cell scrolls the screen
    const char* textColour = nullptr;   // setaf or setf, a template of the colour
    const char* backColour = nullptr;   // setab or setb
    bool adapterOrder = false;          // setf/setb: colours in the adapter's order
    std::string clear;                  // clear: clears the screen
    std::string clearToEnd;             // ed: clears from the cursor to the end of the screen
    std::string cursorOff, cursorOn;    // civis, cnorm
    std::string altOn, altOff;          // smcup, rmcup, where the terminal has both
};

struct TerminalState {
    bool started = false;    // between a successful BackendStart and BackendStop
    std::string typeAsked;   // TERM as found, when it had no entry and another was used
    std::string typeUsed;    // the terminfo entry the terminal is driven with
    TerminfoEntry entry;     // that entry, as read
    int rows = DefaultRows;  // the terminal's size
    int columns = DefaultColumns;
    bool taken = false;           // the terminal is in the program's modes and on its screen
    termios inputModes{};         // standard input's modes as found
    termios outputModes{};        // standard output's, when it is a different terminal
    bool outputSeparate = false;  // standard output is not the terminal of standard input
    int drawFd = -1;              // the descriptor output goes on (a duplicate of standard output)
    int nullFd = -1;              // /dev/null, put in `drawFd`'s place to cut the output off
    struct sigaction found[TouchedCount] = {};  // dispositions as found, as TouchedSignals
    int wake[2] = {-1, -1};                     // the signal handlers' pipe to wake the poll

    ColourDepth depth = ColourDepth::None;  // the colours cells are shown in
    bool altScreen = false;          // the terminal has an alternate screen to leave at the end
    bool mouse = false;              // mouse reporting is on
    const char* setShape = nullptr;  // DECSCUSR-style cursor shape (terminfo Ss), or null
    bool shapeSent = false;          // a cursor shape was sent, so it is reset at the end
    bool ownColourCodes = false;     // colours go out as our own SGR codes, not terminfo's
    GlyphOut glyphs[256] = {};       // how each code page 437 code is shown here
    DrawCodes codes;                 // how cells are drawn here
    CellStyle styles[2][256] = {};   // the style of each attribute, blink switch off and on
    std::string styleCodes[2][256];  // the codes that set each style from the defaults
    std::string out;                 // the codes of the present being made
    bool penKnown = false;           // `pen` is the style in force on the terminal
    CellStyle pen = PlainStyle;      // the style in force, when known
    bool lineSetOn = false;          // the line-drawing set is in force
    int cursorRow = -1;              // where the terminal's cursor is (0-based), -1 unknown
    int cursorColumn = -1;

    Cell shown[GridColumns * GridMaxRows] = {};  // the grid as last shown
    bool shownValid = false;                     // `shown` matches the terminal
    int shownRows = 0;                           // grid rows last shown (from the top)
    bool noticeShown = false;  // the size notice hides the grid: keys are dropped, not acted on
    std::string noticeDrawn;   // the notice's text on the terminal, "" when it shows none
    int noticeRows = 0;        // the terminal's size when the notice was drawn
    int noticeColumns = 0;
    bool shownBlink = false;  // the blink switch the cells were last shown under
    int originColumn = 0;     // terminal column and row of the grid's top left cell
    int originRow = 0;
    bool cursorKnown = false;                    // `cursorLook` is what the terminal shows
    CursorLook cursorLook = CursorLook::Hidden;  // the cursor last shown
    bool inputEnded = false;                     // standard input ended or failed: no more reading

    TermKeys keys{};                // the key decoder
    ButtonPacer pacer{};            // button words on their way to the console
    std::vector<TermInput> inputs;  // what the decoder reported in the current poll

    char restore[RestoreMax] = {};  // what a crash handler writes to give the terminal back
    std::size_t restoreLength = 0;  // bytes in `restore`
};

TerminalState Term;

// Flags set by the signal handlers.
volatile sig_atomic_t TermSignal = 0;  // SIGTERM, SIGHUP or SIGQUIT not yet handed on
volatile sig_atomic_t InterruptSignal = 0;
volatile sig_atomic_t WindowChanged = 0;
volatile sig_atomic_t StopAsked = 0;   // SIGTSTP from outside: suspend at the next poll
volatile sig_atomic_t Continued = 0;   // SIGCONT: take the terminal again and redraw
volatile sig_atomic_t Drawing = 0;     // output is being sent (it may block in write)
volatile sig_atomic_t DrawingCut = 0;  // output goes to /dev/null: nothing more shows

// Appends codes to the crash-restore string.
void AppendRestore(const std::string& codes) {
    for (char c : codes) {
        if (Term.restoreLength + 1 < RestoreMax) Term.restore[Term.restoreLength++] = c;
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
    if (Term.drawFd >= 0 && Term.nullFd >= 0) dup2(Term.nullFd, Term.drawFd);
    DrawingCut = 1;
}

void WakePoll() {
    if (Term.wake[1] < 0) return;
    char byte = 1;
    ssize_t written = write(Term.wake[1], &byte, 1);
    (void)written;  // a full pipe is already awake
}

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
    WriteAll(STDOUT_FILENO, Term.restore, Term.restoreLength);
    tcsetattr(STDIN_FILENO, TCSANOW, &Term.inputModes);
    if (Term.outputSeparate) tcsetattr(STDOUT_FILENO, TCSANOW, &Term.outputModes);
    ::signal(signal, SIG_DFL);
    raise(signal);
}

void SaveSignals() {
    for (int i = 0; i < TouchedCount; ++i) sigaction(TouchedSignals[i], nullptr, &Term.found[i]);
}

void RestoreSignals() {
    for (int i = 0; i < TouchedCount; ++i) sigaction(TouchedSignals[i], &Term.found[i], nullptr);
}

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
        if (TouchedSignals[i] == signal) return Term.found[i].sa_handler == SIG_IGN;
    }
    return false;
}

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

std::uint64_t MonotonicMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1000u +
           static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
}

// Puts the terminal into the program's mode: every byte as typed, nothing echoed, nothing
// added to the output.
bool EnterRawMode() {
    termios raw = Term.inputModes;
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
    if (Term.outputSeparate) {
        termios out = Term.outputModes;
        out.c_oflag &= ~static_cast<tcflag_t>(OPOST);
        tcsetattr(STDOUT_FILENO, TCSANOW, &out);
    }
    return true;
}

// Gives the terminal its modes as found: once the output sent has drained, or at once where
// the terminal has stopped taking output.
void LeaveRawMode(bool drain) {
    int when = drain ? TCSADRAIN : TCSANOW;
    tcsetattr(STDIN_FILENO, when, &Term.inputModes);
    if (Term.outputSeparate) tcsetattr(STDOUT_FILENO, when, &Term.outputModes);
}

// A terminfo string capability without its padding, or "" when the terminal has none.
std::string CodeOf(const char* name) {
    return TerminfoWithoutPadding(TerminfoString(Term.entry, name));
}

// A terminfo string capability that is a template, or null when the terminal has none.
const char* TemplateOf(const char* name) {
    return TerminfoString(Term.entry, name);
}

// The codes that move the cursor to a 0-based terminal row and column.
std::string MoveCodes(int row, int column) {
    return TerminfoWithoutPadding(TerminfoExpand(Term.codes.moveTo, row, column).c_str());
}

// The colour depth of this terminal and the codes that set its colours.
ColourDepth ChooseDepth() {
    DrawCodes& codes = Term.codes;
    codes.textColour = TemplateOf("setaf");
    codes.backColour = TemplateOf("setab");
    codes.adapterOrder = false;
    if (codes.textColour == nullptr || codes.backColour == nullptr) {
        codes.textColour = TemplateOf("setf");
        codes.backColour = TemplateOf("setb");
        codes.adapterOrder = true;
    }
    DepthFacts facts;
    facts.forced = std::getenv("SFX_COLORS");
    facts.noColour = std::getenv("NO_COLOR");
    facts.colourTerm = std::getenv("COLORTERM");
    facts.termName = Term.typeUsed.c_str();
    facts.terminfoColours = TerminfoNumber(Term.entry, "colors");
    facts.terminfoCodes = codes.textColour != nullptr && codes.backColour != nullptr;
    DepthChoice choice = ChooseColourDepth(facts);
    Term.ownColourCodes = choice.ownCodes;
    return choice.depth;
}

// The codes that set a terminal colour as text or background colour.
std::string ColourCodes(int colour, bool background) {
    if (colour < 0) return "";
    if (Term.ownColourCodes) return "\033[" + SgrOfColour(colour, background) + "m";
    // setf and setb count blue, green, red as the adapter does.
    int number =
        Term.codes.adapterOrder && colour < 8 ? TerminalColour(colour, ColourDepth::Eight) : colour;
    return TerminfoWithoutPadding(
        TerminfoExpand(background ? Term.codes.backColour : Term.codes.textColour, number).c_str());
}

// Reads the terminfo codes cells are drawn with, and the style and codes of every attribute.
void ChooseDrawCodes() {
    DrawCodes& codes = Term.codes;
    codes.moveTo = TemplateOf("cup");
    codes.plain = CodeOf("sgr0");
    if (codes.plain.empty()) codes.plain = "\033[m";
    codes.bold = CodeOf("bold");
    codes.blink = CodeOf("blink");
    codes.reverse = CodeOf("rev");
    codes.underline = CodeOf("smul");
    codes.lineSetOn = CodeOf("smacs");
    codes.lineSetOff = CodeOf("rmacs");
    codes.wrapOff = CodeOf("rmam");
    codes.wrapOn = CodeOf("smam");
    codes.lineSetEnable = CodeOf("enacs");
    codes.lastCellScrolls = TerminfoFlag(Term.entry, "am") && !TerminfoFlag(Term.entry, "xenl");
    codes.clear = CodeOf("clear");
    codes.clearToEnd = CodeOf("ed");
    codes.cursorOff = CodeOf("civis");
    codes.cursorOn = CodeOf("cnorm");
    codes.altOn = CodeOf("smcup");
    codes.altOff = CodeOf("rmcup");
    if (codes.altOn.empty() || codes.altOff.empty()) {
        codes.altOn.clear();  // an alternate screen only where it can also be left
        codes.altOff.clear();
    }
    for (int blink = 0; blink < 2; ++blink) {
        for (int attr = 0; attr < 256; ++attr) {
            CellStyle style = StyleOfAttr(static_cast<std::uint8_t>(attr), blink != 0, Term.depth);
            std::string set;
            if (style.bold) set += codes.bold;
            if (style.blink) set += codes.blink;
            if (style.reverse) set += codes.reverse;
            if (style.underline) set += codes.underline;
            set += ColourCodes(style.fg, false) + ColourCodes(style.bg, true);
            Term.styles[blink][attr] = style;
            Term.styleCodes[blink][attr] = set;
        }
    }
}

// How each code page 437 code is shown: its Unicode character where the locale is UTF-8 and
// the character takes one column, else (outside UTF-8, where terminals may ignore the set) the
// line-drawing letter where the terminal has it, else an ASCII stand-in.
void ChooseGlyphs(bool unicode) {
    char lineSet[128] = {};  // the byte each line-drawing letter is sent as, 0 when none
    const char* acsc = TerminfoString(Term.entry, "acsc");
    if (acsc != nullptr && !Term.codes.lineSetOn.empty() && !Term.codes.lineSetOff.empty()) {
        for (const char* p = acsc; p[0] != '\0' && p[1] != '\0'; p += 2) {
            auto letter = static_cast<unsigned char>(p[0]);
            if (letter < 128) lineSet[letter] = p[1];
        }
    }
    for (int code = 0; code < 256; ++code) {
        Glyph glyph = GlyphOfCode(static_cast<std::uint8_t>(code));
        GlyphOut& out = Term.glyphs[code];
        out = GlyphOut{std::string(1, glyph.ascii), false};
        if (unicode) {
            if (wcwidth(static_cast<wchar_t>(glyph.unicode)) == 1) {
                out.text.clear();
                AppendUtf8(out.text, glyph.unicode);
            }
        } else if (glyph.lineSet != 0 && lineSet[static_cast<unsigned char>(glyph.lineSet)] != 0) {
            out =
                GlyphOut{std::string(1, lineSet[static_cast<unsigned char>(glyph.lineSet)]), true};
        }
    }
}

// Puts the terminal's attributes back to the defaults, and the line-drawing set out of force.
void AppendPlain() {
    if (Term.lineSetOn) Term.out += Term.codes.lineSetOff;
    Term.lineSetOn = false;
    if (!Term.penKnown || !(Term.pen == PlainStyle)) Term.out += Term.codes.plain;
    Term.pen = PlainStyle;
    Term.penKnown = true;
}

// Adds the codes that draw one grid cell at a terminal row and column.
void DrawCell(int row, int column, Cell cell) {
    DrawCodes& codes = Term.codes;
    bool lastCell = row == Term.rows - 1 && column == Term.columns - 1;
    if (lastCell && codes.lastCellScrolls && codes.wrapOff.empty()) return;  // it would scroll
    if (row != Term.cursorRow || column != Term.cursorColumn) Term.out += MoveCodes(row, column);
    int blink = Console.blink ? 1 : 0;
    const CellStyle& style = Term.styles[blink][cell.attr];
    if (!Term.penKnown || !(style == Term.pen)) {
        // Each style's codes start from the defaults; sgr0 may or may not leave the line set.
        if (!Term.penKnown || !(Term.pen == PlainStyle)) {
            if (Term.lineSetOn) Term.out += codes.lineSetOff;
            Term.lineSetOn = false;
            Term.out += codes.plain;
        }
        Term.out += Term.styleCodes[blink][cell.attr];
        Term.pen = style;
        Term.penKnown = true;
    }
    const GlyphOut& glyph = Term.glyphs[cell.ch];
    if (glyph.lineSet != Term.lineSetOn) {
        Term.out += glyph.lineSet ? codes.lineSetOn : codes.lineSetOff;
        Term.lineSetOn = glyph.lineSet;
    }
    if (lastCell && codes.lastCellScrolls) {
        Term.out += codes.wrapOff + glyph.text + codes.wrapOn;
    } else {
        Term.out += glyph.text;
    }
    Term.cursorRow = row;
    // After the last column the cursor waits at the margin; where it is then is not certain.
    Term.cursorColumn = column + 1 < Term.columns ? column + 1 : -1;
}

// Sends the codes made so far, if any, in one write on the output's descriptor, so that a
// terminating signal or a break cuts a write blocked on a terminal that takes nothing.
void SendOutput() {
    if (Term.out.empty()) return;
    Drawing = 1;
    WriteAll(Term.drawFd >= 0 ? Term.drawFd : STDOUT_FILENO, Term.out.data(), Term.out.size());
    Drawing = 0;
    Term.out.clear();
}

// Adds the codes that clear the whole terminal with the default attributes in force: its clear
// code, else the cursor home and a clear to the end, else blanks over every cell.
void AppendClear() {
    AppendPlain();
    const DrawCodes& codes = Term.codes;
    if (!codes.clear.empty()) {
        Term.out += codes.clear;
    } else if (!codes.clearToEnd.empty()) {
        Term.out += MoveCodes(0, 0) + codes.clearToEnd;
    } else {
        for (int row = 0; row < Term.rows; ++row) {
            int blanks = Term.columns;
            if (row == Term.rows - 1 && codes.lastCellScrolls) --blanks;  // it would scroll
            Term.out += MoveCodes(row, 0) + std::string(static_cast<std::size_t>(blanks), ' ');
        }
    }
    Term.cursorRow = Term.cursorColumn = -1;
}

// The fewest terminal rows that show a grid of `rows` rows.
int FewestRows(int rows) {
    return rows == FramedRows ? FramedRows - 1 : rows;
}

// Shows, instead of the grid, what size the terminal must have and how to leave, broken into
// lines at blanks; drawn again only when its text or the terminal's size changed. Until the grid
// shows again only Ctrl-C acts: every other key is dropped, since it would answer a screen the
// user cannot see.
void ShowSizeNotice(int rows) {
    char text[300];
    std::snprintf(text, sizeof text,
                  "%s needs a terminal of at least %d x %d characters; this one has %d x %d. "
                  "Please make it larger. Ctrl-C quits.",
                  InvokedName().c_str(), GridColumns, FewestRows(rows), Term.columns, Term.rows);
    Term.noticeShown = true;
    Term.shownValid = false;
    if (Term.noticeDrawn == text && Term.noticeRows == Term.rows &&
        Term.noticeColumns == Term.columns) {
        return;  // already on the terminal
    }
    AppendClear();
    int line = 0;
    const char* p = text;
    while (*p != '\0' && line < Term.rows && Term.columns > 0) {
        int length = static_cast<int>(std::strlen(p));
        int take = length;
        if (take > Term.columns) {
            take = Term.columns;
            while (take > 0 && p[take] != ' ') --take;  // break the line at a blank
            if (take == 0) take = Term.columns;
        }
        int shown = take;
        if (line == Term.rows - 1 && shown == Term.columns && Term.codes.lastCellScrolls) {
            --shown;  // the bottom right cell would scroll the terminal
        }
        Term.out += MoveCodes(line++, 0);
        Term.out.append(p, static_cast<std::size_t>(shown));
        p += take;
        while (*p == ' ') ++p;
    }
    Term.out += Term.codes.cursorOff;
    Term.cursorRow = Term.cursorColumn = -1;
    Term.cursorKnown = false;
    SendOutput();
    Term.noticeDrawn = text;
    Term.noticeRows = Term.rows;
    Term.noticeColumns = Term.columns;
}

// Adds the codes that show the cursor where the console has it (or hide it); true when its
// shape is to be sent too.
bool ShowCursor() {
    CursorLook look = CursorLookOf(Console.cursorStart, Console.cursorEnd, Console.monochrome);
    int row = Console.cursorRow < Console.rows ? Console.cursorRow : Console.rows - 1;
    if (row >= Term.shownRows) look = CursorLook::Hidden;  // on the row left out
    bool changed = !Term.cursorKnown || look != Term.cursorLook;
    Term.cursorKnown = true;
    Term.cursorLook = look;
    if (look == CursorLook::Hidden) {
        // Hidden before the cells are drawn, so that it is not seen moving over them.
        if (changed) Term.out.insert(0, Term.codes.cursorOff);
        return false;
    }
    int column = Console.cursorColumn < GridColumns ? Console.cursorColumn : GridColumns - 1;
    row += Term.originRow;
    column += Term.originColumn;
    if (row != Term.cursorRow || column != Term.cursorColumn) {
        Term.out += MoveCodes(row, column);
        Term.cursorRow = row;
        Term.cursorColumn = column;
    }
    if (changed) Term.out += Term.codes.cursorOn;  // once the cursor is in its place
    return changed && Term.setShape != nullptr;
}

// Adds the cursor shape of the console's cursor (DECSCUSR where terminfo has it).
void AppendCursorShape() {
    bool underline = Term.cursorLook == CursorLook::Underline;
    Term.out += TerminfoWithoutPadding(
        TerminfoExpand(Term.setShape, underline ? ShapeBlinkingUnderline : ShapeBlinkingBlock)
            .c_str());
    Term.shapeSent = true;
}

// Hands decoded input to the console, and the next due button word (below).
void Deliver(std::uint64_t nowMs);

// Shows the grid: the cells that changed since the last time (all of them, on a cleared
// terminal, after a resize, a notice, a change of rows or of the blink switch), then the
// cursor, in one write.
void Render(bool force) {
    if (!Term.started) return;
    if (Term.rows < FewestRows(Console.rows) || Term.columns < GridColumns) {
        ShowSizeNotice(Console.rows);
        return;
    }
    if (Term.noticeShown) {
        // A lone Esc typed at the notice still waits for its timeout in the decoder: it is
        // finished now, while the notice counts, and so dropped with the rest.
        std::uint64_t now = MonotonicMs();
        TermKeysExpire(Term.keys, now + EscTimeoutMs, Term.inputs);
        Deliver(now);
        Term.noticeShown = false;
    }
    // The grid's rows shown, from the top.
    int rows = Term.rows < Console.rows ? Term.rows : Console.rows;
    int originColumn = (Term.columns - GridColumns) / 2;
    int originRow = (Term.rows - rows) / 2;
    bool all = force || !Term.shownValid || rows != Term.shownRows ||
               Console.blink != Term.shownBlink || originColumn != Term.originColumn ||
               originRow != Term.originRow;
    if (all) {
        AppendClear();
        Term.noticeDrawn.clear();
        Term.originColumn = originColumn;
        Term.originRow = originRow;
        Term.shownRows = rows;
        Term.shownBlink = Console.blink;
    }
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < GridColumns; ++c) {
            int i = r * GridColumns + c;
            Cell cell = Console.grid[i];
            if (!all && cell.ch == Term.shown[i].ch && cell.attr == Term.shown[i].attr) continue;
            Term.shown[i] = cell;
            DrawCell(originRow + r, originColumn + c, cell);
        }
    }
    Term.shownValid = true;
    if (!Term.out.empty()) AppendPlain();
    if (ShowCursor()) AppendCursorShape();
    SendOutput();
}

// Reads the terminal's size: what the terminal reports (even with LINES and COLUMNS exported),
// else, where it reports none, what its entry names, else 80 x 24 (`atStart`), or the size
// already known.
void ReadSize(bool atStart) {
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
        Term.rows = size.ws_row;
        Term.columns = size.ws_col;
    } else if (atStart) {
        int rows = TerminfoNumber(Term.entry, "lines");
        int columns = TerminfoNumber(Term.entry, "cols");
        Term.rows = rows > 0 ? rows : DefaultRows;
        Term.columns = columns > 0 ? columns : DefaultColumns;
    }
}

// Takes the terminal's new size and shows everything again.
void TakeResize() {
    WindowChanged = 0;
    ReadSize(false);
    Term.noticeDrawn.clear();
    if (!ConsoleGone()) Render(true);
}

// Closes what OpenDrawing opened.
void CloseDrawing() {
    if (Term.drawFd >= 0) close(Term.drawFd);
    if (Term.nullFd >= 0) close(Term.nullFd);
    Term.drawFd = Term.nullFd = -1;
}

// Opens the output's own descriptor of the terminal, and /dev/null to cut it off with (where
// there is none, a blocked write cannot be cut off, and the rest still works).
bool OpenDrawing() {
    Term.nullFd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    Term.drawFd = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    if (Term.drawFd >= 0) return true;
    CloseDrawing();
    return false;
}

// Adds the codes that take the terminal: its alternate screen, its line-drawing set, mouse
// reporting.
void AppendTake() {
    Term.out += Term.codes.altOn;
    Term.out += Term.codes.lineSetEnable;
    if (Term.mouse) Term.out += MouseOnCodes;
    Term.penKnown = false;  // whatever was left in force
    Term.lineSetOn = false;
    Term.cursorRow = Term.cursorColumn = -1;
}

// Adds the codes that give the terminal back as a full-screen program leaves it: attributes
// off, the cursor shown on the bottom row at the left, out of the alternate screen, mouse
// reporting off, the cursor in the terminal's default shape.
void AppendGiveBack() {
    if (Term.lineSetOn) Term.out += Term.codes.lineSetOff;
    Term.lineSetOn = false;
    Term.out += Term.codes.plain;
    Term.pen = PlainStyle;
    Term.penKnown = true;
    Term.out += Term.codes.cursorOn;
    Term.out += MoveCodes(Term.rows - 1, 0);
    Term.out += Term.codes.altOff;
    if (Term.mouse) Term.out += MouseOffCodes;
    // Shape 0 is the terminal's default (its user's bar or blinking cursor), where terminfo's
    // reset (Se) would force a steady block.
    if (Term.shapeSent) {
        Term.out += TerminfoWithoutPadding(TerminfoExpand(Term.setShape, ShapeDefault).c_str());
    }
    Term.cursorRow = Term.cursorColumn = -1;
    Term.cursorKnown = false;
}

// Gives the terminal back as it was found: out of the alternate screen (at the end, on a
// terminal without one, the picture wiped), mouse reporting off, the cursor shown in the
// terminal's default shape, attributes off, the modes as found. Where the program is ending
// and the terminal takes no output, or stops taking it meanwhile, the output is cut off and the
// restoring codes go out only as far as the terminal takes them. Where memory has run out and
// the codes cannot be made, the crash restore made when the terminal was taken goes instead.
void GiveTerminalBack(bool atEnd) {
    bool stuck = DrawingCut != 0 || (Ending() && !TerminalTakesOutput());
    Term.out.clear();
    if (!stuck) {
        try {
            // Without an alternate screen to leave, the installer's picture is wiped instead.
            if (atEnd && !Term.altScreen) AppendClear();
            AppendGiveBack();
            SendOutput();
            stuck = DrawingCut != 0;
        } catch (const std::bad_alloc&) {
            Term.out.clear();
            stuck = true;
        }
    }
    if (stuck) {
        CutDrawing();
        WriteTerminal(Term.restore, Term.restoreLength);
    }
    Term.taken = false;
    LeaveRawMode(!stuck);
}

// Takes the terminal again after the program continued: its modes, mouse reporting, the
// alternate screen, and the whole grid, at the terminal's size now.
void TakeTerminalAgain() {
    Continued = 0;
    if (ConsoleGone()) return;  // the program is ending; nothing more is shown
    if (Term.taken) {
        // Stopped by SIGSTOP, which cannot be caught: what the shell did to the terminal
        // meanwhile is unknown, so the terminal is given back and taken again from scratch.
        AppendGiveBack();
        SendOutput();
    }
    EnterRawMode();
    AppendTake();
    SendOutput();
    Term.taken = true;
    Term.cursorKnown = false;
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
    while (read(Term.wake[0], bytes, sizeof bytes) > 0) {
    }
}

// Hands decoded input to the console, and the next due button word; behind the size notice
// keys and presses are dropped.
void Deliver(std::uint64_t nowMs) {
    for (const TermInput& input : Term.inputs) {
        switch (input.kind) {
            case TermInputKind::Key:
                if (!Term.noticeShown) ConsolePushKey(input.ch, input.scan);
                break;
            case TermInputKind::Buttons:
                // Behind the notice a press is dropped like a key; a release still goes on, so
                // that a button pressed before never stays held.
                if (!Term.noticeShown || input.buttons == 0) {
                    ButtonPacerPush(Term.pacer, input.buttons);
                }
                break;
            case TermInputKind::Break:
                ConsoleRaiseBreak();
                break;
            case TermInputKind::Suspend:
                StopAsked = 2;  // Ctrl-Z, beside Ctrl-C above: suspends, as it does elsewhere
                break;
        }
    }
    Term.inputs.clear();
    std::uint16_t buttons = 0;
    if (ButtonPacerNext(Term.pacer, nowMs, buttons)) ConsoleSetButtons(buttons);
}

// Whether terminfo knows the terminal type (`known`: it has an entry, and one of a terminal a
// screen program can drive) and it can place the cursor, with its entry in `entry`; else false
// with the reason.
bool TerminalTypeUsable(const char* termName, bool& known, std::string& reason,
                        TerminfoEntry& entry) {
    known = TerminfoLoad(termName, entry) && TerminfoScreenType(entry);
    if (!known) {
        reason = std::string("the terminal type \"") + termName +
                 "\" (TERM) has no terminfo entry on this machine";
        return false;
    }
    bool usable = TerminfoString(entry, "cup") != nullptr;
    if (!usable) {
        reason =
            std::string("the terminal type \"") + termName + "\" (TERM) cannot place the cursor";
    }
    return usable;
}

// Whether a terminal type's name is of a family that speaks xterm's language.
bool SpeaksXterm(const std::string& name) {
    for (const char* family : XtermFamilies) {
        std::size_t length = std::strlen(family);
        if (name.compare(0, length, family) == 0 &&
            (name.size() == length || name[length] == '-')) {
            return true;
        }
    }
    return false;
}

// The terminfo entry to drive the terminal with: TERM itself, or for a TERM of the xterm
// family that has no entry here, the first fallback that has one. False with the reason (which
// suggests a TERM that works) when there is none.
bool ChooseTerminalType(const char* termName, std::string& reason) {
    bool known = false;
    Term.typeAsked.clear();
    Term.typeUsed = termName;
    if (TerminalTypeUsable(termName, known, reason, Term.entry)) return true;
    if (known) return false;
    if (SpeaksXterm(termName)) {
        for (const char* fallback : FallbackTypes) {
            std::string ignored;
            if (TerminalTypeUsable(fallback, known, ignored, Term.entry)) {
                Term.typeAsked = termName;
                Term.typeUsed = fallback;
                return true;
            }
        }
    }
    reason += std::string("; try TERM=") + SuggestedType;
    return false;
}

// The shorter of two waits in milliseconds, either of which may be -1 (no limit).
int Sooner(int wait, int other) {
    if (wait < 0) return other;
    return other >= 0 && other < wait ? other : wait;
}

}  // namespace

bool BackendStart(std::string& reason, bool& monochrome) {
    if (Term.started) {
        monochrome = Term.depth == ColourDepth::None;
        return true;
    }
    if (isatty(STDIN_FILENO) == 0 || isatty(STDOUT_FILENO) == 0) {
        reason = "standard input and output must both be a terminal";
        return false;
    }
    const char* termName = std::getenv("TERM");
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
    std::setlocale(LC_ALL, "");
    bool unicode = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    if (tcgetattr(STDIN_FILENO, &Term.inputModes) != 0) {
        reason = "the terminal's modes cannot be read";
        return false;
    }
    struct stat inputStat {};
    struct stat outputStat {};
    Term.outputSeparate =
        fstat(STDIN_FILENO, &inputStat) == 0 && fstat(STDOUT_FILENO, &outputStat) == 0 &&
        inputStat.st_rdev != outputStat.st_rdev && tcgetattr(STDOUT_FILENO, &Term.outputModes) == 0;
    if (!ChooseTerminalType(termName, reason)) return false;
    if (!OpenDrawing()) {
        reason = "the terminal cannot be opened for drawing";
        return false;
    }
    SaveSignals();
    ReadSize(true);
    Term.depth = ChooseDepth();
    ChooseDrawCodes();
    ChooseGlyphs(unicode);
    if (!EnterRawMode()) {
        RestoreSignals();
        CloseDrawing();
        reason = "the terminal's modes cannot be set";
        return false;
    }

    Term.altScreen = !Term.codes.altOn.empty();
    Term.setShape = TemplateOf("Ss");
    Term.shapeSent = false;
    Term.mouse = TemplateOf("kmous") != nullptr || Term.typeUsed.find("xterm") != std::string::npos;
    Term.out.clear();
    AppendTake();
    SendOutput();
    Term.taken = true;

    // What a crash handler sends: mouse reporting off, the cursor's shape and visibility back,
    // attributes off, out of the alternate screen.
    Term.restoreLength = 0;
    if (Term.mouse) AppendRestore(MouseOffCodes);
    if (Term.setShape != nullptr) {
        AppendRestore(TerminfoWithoutPadding(TerminfoExpand(Term.setShape, ShapeDefault).c_str()));
    }
    AppendRestore(Term.codes.plain);
    AppendRestore(Term.codes.cursorOn);
    AppendRestore(Term.codes.altOff);

    TermKeysInit(Term.keys, unicode);
    ButtonPacerInit(Term.pacer);
    TermSignal = 0;
    InterruptSignal = 0;
    WindowChanged = 0;
    StopAsked = 0;
    Continued = 0;
    DrawingCut = 0;
    if (pipe2(Term.wake, O_NONBLOCK | O_CLOEXEC) != 0) {
        Term.wake[0] = Term.wake[1] = -1;
    }
    InstallSignals();
    Term.started = true;
    Term.shownValid = false;
    Term.noticeShown = false;
    Term.noticeDrawn.clear();
    Term.cursorKnown = false;
    Term.inputEnded = false;
    monochrome = Term.depth == ColourDepth::None;
    return true;
}

void BackendStop() {
    if (!Term.started) return;
    Term.started = false;
    GiveTerminalBack(true);
    RestoreSignals();
    CloseDrawing();
    if (Term.wake[0] >= 0) close(Term.wake[0]);
    if (Term.wake[1] >= 0) close(Term.wake[1]);
    Term.wake[0] = Term.wake[1] = -1;
    // Said once the terminal shows its own screen again, where the line stays readable.
    if (!Term.typeAsked.empty()) {
        std::fprintf(stderr,
                     "%s: the terminal type \"%s\" (TERM) has no terminfo entry on this machine; "
                     "the terminal was driven as \"%s\"\n",
                     InvokedName().c_str(), Term.typeAsked.c_str(), Term.typeUsed.c_str());
    }
    // A terminating signal that came after the console last looked still ends the program,
    // now that the terminal is back as it was.
    int pending = TermSignal;
    if (pending != 0 && ConsoleEndSignal() == 0) {
        ::signal(pending, SIG_DFL);
        raise(pending);
    }
}

void BackendPresent(bool force) {
    if (WindowChanged != 0) {
        TakeResize();
        return;
    }
    Render(force);
}

void BackendPoll(int timeoutMs) {
    if (!Term.started) return;
    TakeSignals();
    std::uint64_t now = MonotonicMs();
    // Without a limit the poll blocks until input, a signal (through the wake pipe) or one of
    // the decoder's timers: a lone Esc and a paced button word set one only while they run.
    int wait = timeoutMs;
    wait = Sooner(wait, TermKeysWaitMs(Term.keys, now));
    wait = Sooner(wait, ButtonPacerWaitMs(Term.pacer, now));
    pollfd fds[2] = {{Term.wake[0], POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    int watched = Term.inputEnded ? 1 : 2;
    int ready = poll(fds, static_cast<nfds_t>(watched), wait);
    now = MonotonicMs();
    bool gotInput = false;
    if (ready > 0 && (fds[0].revents & POLLIN) != 0) DrainWakePipe();
    if (ready > 0 && watched == 2 && fds[1].revents != 0) {
        std::uint8_t bytes[InputChunk];
        ssize_t got = read(STDIN_FILENO, bytes, sizeof bytes);
        if (got > 0) {
            TermKeysFeed(Term.keys, bytes, static_cast<std::size_t>(got), now, Term.inputs);
            gotInput = true;
        } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
            // The terminal's input ended (hung up, closed, or failing): nobody can answer.
            Term.inputEnded = true;
            ConsoleRaiseGone(ConsoleEnd::InputEnded, 0);
        }
    }
    if (!gotInput) TermKeysExpire(Term.keys, now, Term.inputs);
    Deliver(now);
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
        if (Term.started) {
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
    return Term.mouse;
}
