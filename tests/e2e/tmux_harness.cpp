// The tmux harness: a private tmux server per pane, driven through the tmux command line; the
// pane's text and cells read back with capture-pane and parsed.
#include "tests/e2e/tmux_harness.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "tests/support/hostfile.h"

namespace {

// WaitUntil and WaitForProcessEnd sleep this long between checks, so a wait can overrun its
// timeout by about one gap plus the time of one check.
constexpr int PollGapMs = 40;
constexpr int LingerSeconds = 900;  // how long a pane outlives its command
// Serves both to find tmux and as PATH for the server and the pane, so the PATH of the test's own
// process plays no part.
constexpr const char* ToolSearchPath = "/usr/local/bin:/usr/bin:/bin";
constexpr const char* SessionName = "t";

void SleepMs(int milliseconds) {
    // poll with no descriptors is a plain timer. A signal can cut it short, which is harmless
    // because the callers check their condition again in a loop.
    poll(nullptr, 0, milliseconds);
}

std::uint64_t NowMs() {
    using namespace std::chrono;
    // The steady clock never jumps when the system time is set, so deadlines computed from it
    // hold.
    return static_cast<std::uint64_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

std::string TrimEnd(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
        text.pop_back();
    }
    return text;
}

// The full path of a tool on the standard search path.
std::string FindTool(const std::string& name) {
    std::stringstream dirs(ToolSearchPath);
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        std::string path = dir + "/" + name;
        if (access(path.c_str(), X_OK) == 0) return path;
    }
    // execve does not search PATH, so a bare name resolves only against the current directory. If
    // nothing is there, the child exits with 127 and the pane reports that it did not start.
    return name;
}

// An exit status as a shell reports it: the code, or 128 + the signal.
int StatusOf(int waitStatus) {
    if (WIFEXITED(waitStatus)) return WEXITSTATUS(waitStatus);
    // A command killed by SIGKILL (9) gives 137.
    if (WIFSIGNALED(waitStatus)) return 128 + WTERMSIG(waitStatus);
    return -1;
}

// Runs a program with the given environment and standard input from /dev/null, and collects
// what it writes on both outputs.
int RunProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env,
               std::string* out, std::string* err) {
    int outPipe[2];
    int errPipe[2];
    // Close-on-exec drops the pipes' original descriptors in the child at execve. The copies dup2
    // makes do not carry the flag and stay open as its standard streams.
    if (pipe2(outPipe, O_CLOEXEC) != 0) return -1;
    if (pipe2(errPipe, O_CLOEXEC) != 0) {
        close(outPipe[0]);
        close(outPipe[1]);
        return -1;
    }
    // Both pointer arrays are built before fork, so the child allocates no memory between fork and
    // execve, which could deadlock if another thread held the allocator's lock. They point into
    // argv and env, which must stay unchanged until then.
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& item : env) envp.push_back(const_cast<char*>(item.c_str()));
    envp.push_back(nullptr);
    pid_t child = fork();
    if (child == 0) {
        int nullInput = open("/dev/null", O_RDONLY);
        dup2(nullInput, STDIN_FILENO);
        dup2(outPipe[1], STDOUT_FILENO);
        dup2(errPipe[1], STDERR_FILENO);
        execve(args[0], args.data(), envp.data());
        // _exit skips the exit handlers and the stdio buffers copied from the parent, which would
        // otherwise run or be flushed twice. 127 is the shell's code for a command that could not
        // be run.
        _exit(127);
    }
    // The parent must give up its write ends, or read would never report end of file and the loop
    // below would not finish.
    close(outPipe[1]);
    close(errPipe[1]);
    if (child < 0) {
        close(outPipe[0]);
        close(errPipe[0]);
        return -1;
    }
    // Both outputs are drained in one loop: reading one to its end first could block forever, with
    // the child stuck writing to the other, full pipe.
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* sinks[2] = {out, err};
    // Counts the outputs that have not reached end of file.
    int open = 2;
    while (open > 0) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            // A hang-up without data also sets revents, and the read then returns 0. An output
            // already closed has fd -1, which poll ignores.
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char buffer[4096];
            ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                // Output without a sink is still read and dropped, so that the child cannot block
                // on a full pipe.
                if (sinks[i] != nullptr) sinks[i]->append(buffer, static_cast<std::size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    int status = 0;
    // Reaps the child so that it leaves no zombie. A signal arriving meanwhile only restarts the
    // wait.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return StatusOf(status);
}

// The environment of the tmux client and so of its server.
std::vector<std::string> TmuxEnvironment(const std::string& home) {
    return {std::string("PATH=") + ToolSearchPath, "HOME=" + home, "LANG=C.UTF-8", "TZ=UTC",
            "TERM=xterm-256color"};
}

// The number of columns a UTF-8 text takes (one per character: the pane holds no wide ones).
int TextColumns(const std::string& text) {
    int columns = 0;
    for (unsigned char c : text) {
        // Bytes of the form 10xxxxxx continue a character and are not counted. "─" is E2 94 80: E2
        // counts, the other two do not, which gives one column.
        if ((c & 0xC0) != 0x80) ++columns;
    }
    return columns;
}

// Unicode for the letters of the VT100 line-drawing set, as tmux reports them shifted out.
std::string LineSetToUnicode(char letter) {
    switch (letter) {
        case 'j':
            return "┘";
        case 'k':
            return "┐";
        case 'l':
            return "┌";
        case 'm':
            return "└";
        case 'n':
            return "┼";
        case 'q':
            return "─";
        case 't':
            return "├";
        case 'u':
            return "┤";
        case 'v':
            return "┴";
        case 'w':
            return "┬";
        case 'x':
            return "│";
        case 'a':
            return "▒";
        case '0':
            return "█";
        case '~':
            return "·";
        case '`':
            return "◆";
        case 'f':
            return "°";
        case 'g':
            return "±";
        case 'y':
            return "≤";
        case 'z':
            return "≥";
        case '{':
            return "π";
        case '}':
            return "£";
        case '+':
            return "→";
        case ',':
            return "←";
        case '-':
            return "↑";
        case '.':
            return "↓";
        default:
            return std::string(1, letter);
    }
}

// The SGR codes that switch one attribute on or off.
struct SgrSwitch {
    int code;              // the SGR parameter
    bool PaneCell::*flag;  // the attribute it sets
    bool on;               // to what
};
constexpr SgrSwitch SgrSwitches[] = {
    {1, &PaneCell::bold, true},      {22, &PaneCell::bold, false},
    {4, &PaneCell::underline, true}, {24, &PaneCell::underline, false},
    {5, &PaneCell::blink, true},     {25, &PaneCell::blink, false},
    {7, &PaneCell::reverse, true},   {27, &PaneCell::reverse, false},
};

// Applies one SGR sequence's parameters to the current cell attributes.
void ApplySgr(const std::vector<int>& params, PaneCell& pen) {
    // "ESC[m" has no parameters and means the same as "ESC[0m", a full reset.
    if (params.empty()) {
        pen = PaneCell{};
        return;
    }
    for (std::size_t i = 0; i < params.size(); ++i) {
        int p = params[i];
        // Codes found neither in the table nor in the chain below, such as 3 for italic, change
        // nothing.
        for (const SgrSwitch& change : SgrSwitches) {
            if (change.code == p) pen.*change.flag = change.on;
        }
        if (p == 0) {
            pen = PaneCell{};
        } else if (p >= 30 && p <= 37) {
            pen.fg = p - 30;
        } else if (p >= 40 && p <= 47) {
            pen.bg = p - 40;
        } else if (p >= 90 && p <= 97) {
            // The bright colours follow the eight basic ones in the palette: 31 gives 1, and 91
            // gives 9.
            pen.fg = p - 90 + 8;
        } else if (p >= 100 && p <= 107) {
            pen.bg = p - 100 + 8;
        } else if (p == 39) {
            pen.fg = -1;
        } else if (p == 49) {
            pen.bg = -1;
        } else if (p == 38 || p == 48) {
            int colour = -1;
            // Indexed colour: 38;5;196 sets fg to 196. Its arguments must be skipped, or the 5
            // would be taken for blink on the next round. A sequence cut short leaves the colour
            // at the default.
            if (i + 2 < params.size() && params[i + 1] == 5) {
                colour = params[i + 2];
                i += 2;
            } else if (i + 4 < params.size() && params[i + 1] == 2) {
                // Direct colour: 38;2;255;128;0 gives 0x1FF8000. The bit above the 24 colour bits
                // keeps direct black (0x1000000) apart from palette entry 0.
                colour = 0x1000000 | (params[i + 2] << 16) | (params[i + 3] << 8) | params[i + 4];
                i += 4;
            }
            (p == 38 ? pen.fg : pen.bg) = colour;
        }
    }
}

// Parses one row of `capture-pane -e` output into cells. tmux sends only changes of the
// attributes, also from one row to the next, so `pen` and `shifted` carry over between rows.
std::vector<PaneCell> ParseCapturedRow(const std::string& line, int width, PaneCell& pen,
                                       bool& shifted) {
    std::vector<PaneCell> cells;
    for (std::size_t i = 0; i < line.size();) {
        unsigned char c = static_cast<unsigned char>(line[i]);
        if (c == 0x1B && i + 1 < line.size() && line[i + 1] == '[') {
            // Looks for the sequence's final byte, in the range 0x40 to 0x7E. For "ESC[1;31m" the
            // body is "1;31", which turns bold on and sets fg to 1. Sequences with a final byte
            // other than m are skipped without effect.
            std::size_t end = i + 2;
            while (end < line.size() && !(line[end] >= 0x40 && line[end] <= 0x7E)) ++end;
            if (end < line.size() && line[end] == 'm') {
                std::vector<int> params;
                std::string body = line.substr(i + 2, end - i - 2);
                std::stringstream fields(body);
                std::string field;
                while (std::getline(fields, field, ';')) {
                    params.push_back(field.empty() ? 0 : std::atoi(field.c_str()));
                }
                ApplySgr(params, pen);
            }
            // When no final byte was found, end is the line's length, so this steps past it and
            // ends the loop.
            i = end + 1;
        } else if (c == 0x1B) {
            i += 2;  // a character set designation
        } else if (c == 0x0E || c == 0x0F) {
            // Shift Out (0x0E) selects the line-drawing set and Shift In (0x0F) returns to plain
            // text. Neither takes up a cell.
            shifted = c == 0x0E;
            ++i;
        } else {
            // The lead byte tells how long the UTF-8 character is: E2, the start of "┘", means
            // three bytes.
            std::size_t length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
            PaneCell cell = pen;
            // Only single bytes are translated while shifted; a character of several bytes is
            // already Unicode.
            cell.text = shifted && length == 1 ? LineSetToUnicode(static_cast<char>(c))
                                               : line.substr(i, length);
            cells.push_back(cell);
            i += length;
        }
    }
    // Padding gets default attributes, not those of the pen, so colours still active at the end of
    // a row do not spread into it. A row longer than width is not cut.
    while (static_cast<int>(cells.size()) < width) {
        PaneCell blank;
        blank.text = " ";
        cells.push_back(blank);
    }
    return cells;
}

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::stringstream in(text);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

}  // namespace

// ---- The pane ---------------------------------------------------------------------------------

TmuxPane::TmuxPane(const std::string& command, const TmuxOptions& options) {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array.
    char pattern[] = "/tmp/tavo-e2e-XXXXXX";
    char* made = mkdtemp(pattern);
    // An empty dir marks a pane that was never set up: started stays false and the destructor does
    // nothing.
    if (made == nullptr) return;
    dir = made;
    columns = options.columns;

    // Without "status off" tmux would keep a row for its status line, and the pane would be
    // shorter than asked. With an escape-time of 0 tmux passes on an Escape at once instead of
    // waiting to see whether a longer key sequence follows.
    WriteHostFile(dir + "/tmux.conf",
                  "set -g status off\n"
                  "set -g history-limit 2000\n"
                  "set -s escape-time 0\n"
                  "set -g default-terminal " +
                      options.term + "\n");
    std::string d = ShellQuote(dir);
    std::string script = "stty -g > " + d + "/modes-before 2>/dev/null\n";
    if (!options.before.empty()) script += "printf '%s\\n' " + ShellQuote(options.before) + "\n";
    // The shell's own ":" makes the mark without a child of its own, so that from the mark on
    // the wrapper's only child is the command (before it, stty may be one).
    script += ": > " + d + "/started\n";
    // The command runs in the wrapper's own shell, so its line must not exit or exec at the top
    // level: the lines after it would not run and no status would be recorded.
    script += command + "\n";
    // Saved at once, because the stty that follows overwrites $?.
    script += "status=$?\n";
    script += "stty -g > " + d + "/modes-after 2>/dev/null\n";
    // The rename makes the status file appear complete in one step, so WaitForExit, which only
    // looks for the file, cannot read a half-written one. It comes after modes-after, so once the
    // exit is seen the modes are there too.
    script +=
        "echo \"$status\" > " + d + "/status.part && mv " + d + "/status.part " + d + "/status\n";
    // The pane stays alive, so that what the command left on the screen stays where it is; a
    // server whose test never ended goes away by itself after a while.
    script += "exec sleep " + std::to_string(LingerSeconds) + "\n";
    WriteHostFile(dir + "/run.sh", script);

    // Each exec replaces the process and keeps its id, so the pane's process is the wrapper shell
    // itself. CommandPid relies on this when it looks for children of #{pane_pid}.
    std::string paneCommand =
        "exec env -i " + ShellQuote(std::string("PATH=") + ToolSearchPath) + " " +
        ShellQuote("HOME=" + dir) + " " + ShellQuote("TERM=" + options.term) + " " +
        ShellQuote("LANG=" + options.lang) + " " + ShellQuote("TZ=" + options.tz);
    // These follow the fixed settings, and env lets the later assignment win, so an option such as
    // TERM=vt100 here overrides options.term.
    for (const std::string& item : options.env) paneCommand += " " + ShellQuote(item);
    paneCommand += " /bin/sh " + d + "/run.sh";
    std::string workDir = options.workDir.empty() ? dir : options.workDir;
    // The session is detached, so no client's terminal decides the size and -x and -y set it.
    // Success means that the pane exists, not that the command has started yet.
    int status =
        Tmux({"new-session", "-d", "-s", SessionName, "-c", workDir, "-x",
              std::to_string(options.columns), "-y", std::to_string(options.rows), paneCommand});
    started = status == 0;
    if (started) serverPid = std::atoi(Format("#{pid}").c_str());
}

TmuxPane::~TmuxPane() {
    if (dir.empty()) return;
    Tmux({"kill-server"});
    // The server gets five seconds to end by itself before it is killed. The directory goes last,
    // since the server's socket and the wrapper's files are in it.
    if (serverPid > 0 && !WaitForProcessEnd(serverPid, 5000)) kill(serverPid, SIGKILL);
    // With an error code remove_all reports failure instead of throwing, which a destructor must
    // not do.
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}

int TmuxPane::Tmux(const std::vector<std::string>& args, std::string* out) {
    static const std::string tmux = FindTool("tmux");
    // The options must come before the tmux command. The socket path picks this pane's server, and
    // the configuration is read when new-session starts that server.
    std::vector<std::string> argv = {tmux, "-u", "-S", dir + "/socket", "-f", dir + "/tmux.conf"};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProcess(argv, TmuxEnvironment(dir), out, nullptr);
}

void TmuxPane::SendKeys(const std::vector<std::string>& keys) {
    std::vector<std::string> args = {"send-keys", "-t", SessionName};
    args.insert(args.end(), keys.begin(), keys.end());
    Tmux(args);
}

void TmuxPane::SendText(const std::string& text) {
    // With -l tmux looks up no key names, so "Enter" is typed as five letters.
    Tmux({"send-keys", "-t", SessionName, "-l", text});
}

void TmuxPane::SendBytes(const std::string& bytes) {
    std::vector<std::string> args = {"send-keys", "-t", SessionName, "-H"};
    // The unsigned type matters: a negative char would be sign-extended and print as ffffffe2
    // instead of e2. ESC [ becomes the two arguments 1b and 5b.
    for (unsigned char c : bytes) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", c);
        args.emplace_back(hex);
    }
    Tmux(args);
}

std::vector<std::string> TmuxPane::Text() {
    std::string out;
    // -N keeps the trailing blanks that capture-pane would otherwise strip.
    Tmux({"capture-pane", "-p", "-N", "-t", SessionName}, &out);
    std::vector<std::string> rows = SplitLines(out);
    for (std::string& row : rows) {
        int width = TextColumns(row);
        if (width < columns) row.append(static_cast<std::size_t>(columns - width), ' ');
    }
    return rows;
}

std::string TmuxPane::Row(int row) {
    std::vector<std::string> rows = Text();
    // Also covers a failed capture, which has no rows.
    if (row < 1 || row > static_cast<int>(rows.size())) return "";
    return rows[static_cast<std::size_t>(row - 1)];
}

std::vector<std::vector<PaneCell>> TmuxPane::Cells() {
    std::string out;
    Tmux({"capture-pane", "-p", "-N", "-e", "-t", SessionName}, &out);
    std::vector<std::vector<PaneCell>> cells;
    PaneCell pen;
    bool shifted = false;
    for (const std::string& line : SplitLines(out)) {
        cells.push_back(ParseCapturedRow(line, columns, pen, shifted));
    }
    return cells;
}

std::string TmuxPane::Format(const std::string& format) {
    std::string out;
    Tmux({"display-message", "-p", "-t", SessionName, format}, &out);
    // The trimmed answer is what WaitForFormat compares, so the value it is given must not end in
    // a blank or a newline.
    return TrimEnd(out);
}

bool TmuxPane::WaitUntil(const std::function<bool()>& ready, int timeoutMs) {
    std::uint64_t deadline = NowMs() + static_cast<std::uint64_t>(timeoutMs);
    for (;;) {
        // Asked before the deadline is looked at, so a timeout of 0 still checks once and the last
        // sleep is followed by one more check.
        if (ready()) return true;
        if (NowMs() >= deadline) return false;
        SleepMs(PollGapMs);
    }
}

bool TmuxPane::Shows(const std::string& text) {
    // Each call captures the pane afresh. A text that wraps onto the next row is not found, since
    // rows are searched one at a time.
    for (const std::string& row : Text()) {
        if (row.find(text) != std::string::npos) return true;
    }
    return false;
}

bool TmuxPane::WaitForText(const std::string& text, int timeoutMs) {
    return WaitUntil([&] { return Shows(text); }, timeoutMs);
}

bool TmuxPane::WaitForNoText(const std::string& text, int timeoutMs) {
    // A pane that can no longer be captured shows no text, so after HangUp this can succeed at
    // once.
    return WaitUntil([&] { return !Shows(text); }, timeoutMs);
}

bool TmuxPane::WaitForFormat(const std::string& format, const std::string& value, int timeoutMs) {
    return WaitUntil([&] { return Format(format) == value; }, timeoutMs);
}

std::optional<int> TmuxPane::WaitForExit(int timeoutMs) {
    std::string path = dir + "/status";
    if (!WaitUntil([&] { return access(path.c_str(), R_OK) == 0; }, timeoutMs)) return std::nullopt;
    return std::atoi(ReadHostFile(path).c_str());
}

std::string TmuxPane::ModesBefore() {
    return TrimEnd(ReadHostFile(dir + "/modes-before"));
}
std::string TmuxPane::ModesAfter() {
    // Complete once WaitForExit has returned a status, because the wrapper writes this file first.
    return TrimEnd(ReadHostFile(dir + "/modes-after"));
}

void TmuxPane::Resize(int newColumns, int newRows) {
    Tmux({"resize-window", "-t", SessionName, "-x", std::to_string(newColumns), "-y",
          std::to_string(newRows)});
    // Text and Cells pad to this width, so it has to follow the pane's real one.
    columns = newColumns;
}

int TmuxPane::CommandPid() {
    // Until the mark exists, the wrapper's child may be its own stty rather than the command.
    if (!HostExists(dir + "/started")) return -1;
    int shell = std::atoi(Format("#{pane_pid}").c_str());
    if (shell <= 0) return -1;
    DIR* proc = opendir("/proc");
    if (proc == nullptr) return -1;
    int found = -1;
    while (dirent* entry = readdir(proc)) {
        int pid = std::atoi(entry->d_name);
        // Entries of /proc that are not processes have names that atoi turns into 0.
        if (pid <= 0) continue;
        std::string stat = ReadHostFile("/proc/" + std::string(entry->d_name) + "/stat");
        // The process name stands in parentheses and may itself hold blanks or ")", so parsing
        // starts after the last one. In "123 (a) b) S 45" that leaves state S and parent 45.
        std::size_t close = stat.rfind(')');
        if (close == std::string::npos) continue;
        char state = 0;
        int parent = 0;
        if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &parent) == 2 &&
            parent == shell && state != 'Z') {
            // A zombie was passed over above: it has ended, even if the wrapper has not reaped it
            // yet. After the command, the wrapper has become sleep and has no child, so the result
            // is -1.
            found = pid;
            break;
        }
    }
    closedir(proc);
    return found;
}

bool TmuxPane::Signal(int signal) {
    int pid = CommandPid();
    // The check on pid is essential: kill with -1 would signal every process the user may signal.
    return pid > 0 && kill(pid, signal) == 0;
}

void TmuxPane::HangUp() {
    Tmux({"kill-pane", "-t", SessionName});
}

void TmuxPane::StartRecording() {
    // cat appends, so an earlier recording has to go first.
    std::remove((dir + "/recorded").c_str());
    Tmux({"pipe-pane", "-O", "-t", SessionName, "cat >> " + ShellQuote(dir + "/recorded")});
}

void TmuxPane::StopRecording() {
    // pipe-pane without a command closes the pipe, and cat ends after writing what it still holds.
    Tmux({"pipe-pane", "-t", SessionName});
}

bool TmuxPane::WaitForRecorded(const std::string& text, int timeoutMs) {
    std::string path = dir + "/recorded";
    std::uint64_t deadline = NowMs() + static_cast<std::uint64_t>(timeoutMs);
    // Reads the file directly instead of running tmux, which makes a gap of one millisecond
    // affordable.
    while (ReadHostFile(path).find(text) == std::string::npos) {
        if (NowMs() >= deadline) return false;
        SleepMs(1);
    }
    return true;
}

std::string TmuxPane::Recorded() {
    // The recording's cat may still be writing: wait until the file stops growing.
    std::string path = dir + "/recorded";
    std::string last = ReadHostFile(path);
    // Needs three equal sizes in a row, 80 ms apart, so it takes at least 240 ms; any change in
    // size starts the count again. There is no deadline, so stop the recording or let the program
    // fall quiet first.
    for (int quiet = 0; quiet < 3;) {
        SleepMs(PollGapMs * 2);
        std::string now = ReadHostFile(path);
        quiet = now.size() == last.size() ? quiet + 1 : 0;
        last = now;
    }
    return last;
}

std::string TmuxPane::Dump() {
    std::string text = "pane:\n";
    int number = 1;
    for (const std::string& row : Text()) {
        std::string label = std::to_string(number++);
        if (label.size() < 2) label = " " + label;
        text += label + "|" + row + "|\n";
    }
    return text;
}

bool WaitForProcessEnd(int pid, int timeoutMs) {
    std::uint64_t deadline = NowMs() + static_cast<std::uint64_t>(timeoutMs);
    std::string statPath = "/proc/" + std::to_string(pid) + "/stat";
    for (;;) {
        std::string stat = ReadHostFile(statPath);
        std::size_t close = stat.rfind(')');
        // No stat text means the process is gone. Otherwise the state letter stands two places
        // after the last ")", as in "123 (tmux) Z 1", and a zombie counts as ended.
        if (stat.empty() ||
            (close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z')) {
            return true;
        }
        if (NowMs() >= deadline) return false;
        SleepMs(PollGapMs);
    }
}

// ---- Runs outside a terminal -------------------------------------------------------------------

CapturedRun RunWithoutTerminal(const std::vector<std::string>& argv,
                               const std::vector<std::string>& env) {
    CapturedRun run;
    run.status = RunProcess(argv, env, &run.out, &run.err);
    return run;
}

// ---- A spare terminal ------------------------------------------------------------------------

SpareTerminal::SpareTerminal() {
    // O_NOCTTY keeps this from becoming the test's controlling terminal. O_CLOEXEC keeps started
    // programs from inheriting the master, since a copy they held would keep the line up after
    // Close.
    master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0) return;
    // The other end cannot be opened until access has been granted and the lock removed.
    if (grantpt(master) != 0 || unlockpt(master) != 0) {
        Close();
        return;
    }
    const char* name = ptsname(master);
    // ptsname returns a static buffer that a later call overwrites, so the name is copied. An
    // empty path means that no terminal could be set up.
    if (name != nullptr) path = name;
}

SpareTerminal::~SpareTerminal() {
    Close();
}

void SpareTerminal::Close() {
    if (master >= 0) close(master);
    // Makes a second Close do nothing, as when the destructor runs after an explicit call, and so
    // avoids closing a descriptor number that has since been reused.
    master = -1;
}
