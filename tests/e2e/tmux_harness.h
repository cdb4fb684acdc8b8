// Driving a terminal program in a real terminal emulator (tmux), as a person at a terminal does:
// start it in a pane of a fixed size, type keys, read the pane's text and colours, wait for
// text to show, and read how the program ended.
//
// Each TmuxPane runs its own tmux server on its own socket in a temporary directory, so tests
// can run in parallel and never meet a user's tmux. The command runs under a small sh wrapper
// with an explicit environment (PATH, HOME, TERM, LANG, TZ and what the options add; nothing
// is inherited), which
//   - prints `options.before` first (a marker: after the end it must be on the screen again),
//   - records the terminal's modes (stty -g) before and after the command,
//   - records the command's exit status (128 + the signal for a command killed by one).
// After the command the wrapper sleeps (15 minutes at most), so the pane shows what the command
// left, unchanged.
//
// Waits poll the pane every few tens of milliseconds up to a generous timeout, so tests hold on
// a loaded machine; a wait that runs out returns false and the test reports the pane's text
// (Dump()). Rows and columns are 1-based as on the installer's screen.
//
// Typical use (the command is a shell command line, so quote paths):
//   TmuxOptions options;
//   options.before = "marker";
//   TmuxPane pane("'" + programPath + "' keys", options);
//   ASSERT_TRUE(pane.Started());
//   ASSERT_TRUE(pane.WaitForText("Ready")) << pane.Dump();
//   pane.SendKeys({"Up", "F1"});
//   ASSERT_TRUE(pane.WaitForText("200 187")) << pane.Dump();
//   pane.SendKeys({"C-c"});
//   EXPECT_EQ(pane.WaitForExit(), 255);
//   EXPECT_TRUE(pane.WaitForText("marker"));  // the terminal shows its earlier contents
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

constexpr int DefaultWaitMs = 30000;

struct TmuxOptions {
    int columns = 80;                    // pane width
    int rows = 25;                       // pane height
    std::string term = "tmux-256color";  // TERM inside the pane
    std::string lang = "C.UTF-8";        // LANG inside the pane (LC_ALL is never set)
    std::string tz = "UTC";              // TZ inside the pane
    std::vector<std::string> env;        // more NAME=value settings for the command
    std::string before;                  // a line printed in the pane before the command starts
    std::string workDir;                 // where the command starts ("": the pane's own temp dir)
};

// One cell of the pane as captured with its attributes.
struct PaneCell {
    std::string text;  // the character as UTF-8 (line-drawing letters as Unicode)
    int fg = -1;       // colour: -1 default, 0..255 palette, 0x1000000 + RGB for direct
    int bg = -1;
    bool bold = false;
    bool underline = false;
    bool blink = false;
    bool reverse = false;
};

struct TmuxPane {
    // Starts `command` (a shell command line) in a new pane.
    explicit TmuxPane(const std::string& command, const TmuxOptions& options = TmuxOptions{});
    ~TmuxPane();
    TmuxPane(const TmuxPane&) = delete;
    TmuxPane& operator=(const TmuxPane&) = delete;

    // Whether the tmux server and its pane came up.
    bool Started() const { return started; }

    // Types tmux key names ("Up", "F1", "S-F3", "C-c", "M-x", "Enter", "Escape", "BSpace").
    void SendKeys(const std::vector<std::string>& keys);
    // Types text literally.
    void SendText(const std::string& text);
    // Sends raw bytes to the program as if the terminal had sent them (a mouse report, a
    // sequence tmux has no key name for).
    void SendBytes(const std::string& bytes);

    // The pane's rows as UTF-8 text, each padded with blanks to the pane's width.
    std::vector<std::string> Text();
    // One row (1-based) as UTF-8 text.
    std::string Row(int row);
    // The pane's cells with their colours and attributes, row by row.
    std::vector<std::vector<PaneCell>> Cells();
    // Whether some row contains `text` now.
    bool Shows(const std::string& text);
    // A tmux format evaluated for the pane ("#{cursor_x}", "#{alternate_on}").
    std::string Format(const std::string& format);

    // Waits until `ready` answers true, asking every few tens of milliseconds; false when the
    // wait runs out.
    bool WaitUntil(const std::function<bool()>& ready, int timeoutMs = DefaultWaitMs);
    // Waits until some row contains `text`.
    bool WaitForText(const std::string& text, int timeoutMs = DefaultWaitMs);
    // Waits until no row contains `text`.
    bool WaitForNoText(const std::string& text, int timeoutMs = DefaultWaitMs);
    // Waits until a format evaluates to `value`.
    bool WaitForFormat(const std::string& format, const std::string& value,
                       int timeoutMs = DefaultWaitMs);
    // Waits for the command to end: its exit status, or 128 + the signal that killed it;
    // nothing when it is still running at the timeout.
    std::optional<int> WaitForExit(int timeoutMs = DefaultWaitMs);

    // The terminal's modes (stty -g) before the command started and after it ended.
    std::string ModesBefore();
    std::string ModesAfter();

    // Resizes the pane.
    void Resize(int columns, int rows);
    // The process id of the command (the wrapper's child), or -1 when it is not running or not
    // yet started.
    int CommandPid();
    // Sends a signal to the command; false when it is not running.
    bool Signal(int signal);
    // Closes the pane's terminal as a dropped connection does: the pane and its terminal go
    // away, and the command's terminal hangs up.
    void HangUp();

    // Starts and stops recording every byte the program writes to the terminal; Recorded()
    // is what was written while recording.
    void StartRecording();
    void StopRecording();
    std::string Recorded();
    // Waits until the recording holds `text`, looking every millisecond or so: it tells the
    // moment a program has written something more closely than the pane's text can.
    bool WaitForRecorded(const std::string& text, int timeoutMs = DefaultWaitMs);

    // The pane's text, framed, for a failure message.
    std::string Dump();

    // Runs one tmux command against this pane's server: its exit status, and its standard
    // output in `out` when given.
    int Tmux(const std::vector<std::string>& args, std::string* out = nullptr);

    std::string dir;       // the pane's temporary directory (socket, wrapper, records)
    bool started = false;  // the server and the pane came up
    int serverPid = -1;    // the tmux server's process id
    int columns = 80;      // the pane's width, for padding rows
};

// Waits until the process has ended (gone, or a zombie nobody reaped yet); false when it is
// still running at the timeout.
bool WaitForProcessEnd(int pid, int timeoutMs = DefaultWaitMs);

// The result of a program run outside any terminal.
struct CapturedRun {
    int status = -1;  // exit status, or 128 + the signal; -1 when it could not run
    std::string out;  // what it wrote on standard output
    std::string err;  // what it wrote on standard error
};

// Runs a program with standard input from /dev/null and both outputs captured (not a
// terminal), with the environment `env` (NAME=value each) and nothing inherited.
CapturedRun RunWithoutTerminal(const std::vector<std::string>& argv,
                               const std::vector<std::string>& env);

// A terminal of the test's own, to give a command as its standard input (redirect from
// `path`): closing it ends the command's input as a hung-up line does.
struct SpareTerminal {
    SpareTerminal();
    ~SpareTerminal();
    SpareTerminal(const SpareTerminal&) = delete;
    SpareTerminal& operator=(const SpareTerminal&) = delete;
    // Closes the terminal's far end: the command's reads end.
    void Close();
    int master = -1;   // the end the test holds
    std::string path;  // the end the command opens (/dev/pts/N)
};
