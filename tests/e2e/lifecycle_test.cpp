// The terminal back end's life beside the shell, through the probe in a real terminal (tmux):
// suspended with Ctrl-Z from an interactive shell and brought back with `fg`, stopped and
// continued from outside, and ended by a signal while its output is stuck on a terminal that
// has stopped reading.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/pane_checks.h"
#include "tests/e2e/tmux_harness.h"
#include "tests/support/hostfile.h"

namespace {

constexpr const char* Marker = "marker-before-the-probe";
constexpr const char* Picture = "TAVO terminal probe";
constexpr const char* Prompt = "shell-prompt> ";
constexpr int KeysRow = 23;

std::string Probe(const std::string& mode) {
    return std::string("'") + TAVO_PROBE_PATH + "' " + mode;
}

// The terminal shows the shell's screen: out of the alternate screen, the cursor shown, no
// mouse reporting.
void ExpectShellScreen(TmuxPane& pane) {
    EXPECT_TRUE(pane.WaitForFormat("#{alternate_on}", "0")) << pane.Dump();
    EXPECT_EQ(pane.Format("#{cursor_flag}#{mouse_any_flag}#{mouse_button_flag}"), "100");
    EXPECT_FALSE(pane.Shows(Picture)) << pane.Dump();
}

// The probe shows its whole picture again on the alternate screen, and keys reach it.
void ExpectProbeBack(TmuxPane& pane, const std::string& key, const std::string& code) {
    ASSERT_TRUE(pane.WaitForText(Picture)) << pane.Dump();
    EXPECT_TRUE(pane.WaitForText("Ready")) << "the whole grid redrawn\n" << pane.Dump();
    EXPECT_TRUE(pane.Shows("╔══════╗")) << pane.Dump();
    EXPECT_EQ(pane.Format("#{alternate_on}"), "1");
    EXPECT_EQ(pane.Format("#{mouse_sgr_flag}"), "1") << "mouse reporting on again";
    pane.SendText(key);
    EXPECT_TRUE(pane.WaitUntil([&] { return pane.Row(KeysRow).find(code) != std::string::npos; }))
        << pane.Dump();
}

// An interactive shell with job control, as a user has it, and the options of its pane.
constexpr const char* Shell = "bash --norc --noprofile -i";
TmuxOptions ShellOptions() {
    TmuxOptions options;
    options.before = Marker;
    options.env = {std::string("PS1=") + Prompt};
    return options;
}

// Types the probe's command line at the shell's prompt and waits until the probe is ready;
// false, with the failure added, when it does not get there.
bool RunProbeFromShell(TmuxPane& pane) {
    if (!pane.Started() || !pane.WaitForText(Prompt)) {
        ADD_FAILURE() << "no shell prompt\n" << pane.Dump();
        return false;
    }
    pane.SendText(Probe("keys"));
    pane.SendKeys({"Enter"});
    if (pane.WaitForText("Ready")) return true;
    ADD_FAILURE() << "the probe did not start\n" << pane.Dump();
    return false;
}

// Ctrl-Z at a key read suspends the probe as a full-screen program is suspended: the shell
// reports the job stopped on its own screen and reads its line again, and
// `fg` brings the probe back, redrawn, with keys working.
TEST(Suspend, CtrlZStopsTheJobAndFgBringsItBack) {
    TmuxPane pane(Shell, ShellOptions());
    ASSERT_TRUE(RunProbeFromShell(pane));
    pane.SendKeys({"C-z"});
    ASSERT_TRUE(pane.WaitForText("Stopped")) << pane.Dump();
    ExpectShellScreen(pane);
    EXPECT_TRUE(pane.Shows(Marker)) << "the shell's own screen\n" << pane.Dump();
    // The shell reads its line again: what is typed shows at its prompt.
    pane.SendText("fg");
    ASSERT_TRUE(pane.WaitForText(std::string(Prompt) + "fg")) << pane.Dump();
    pane.SendKeys({"Enter"});
    ExpectProbeBack(pane, "a", "97");
    pane.SendText("q");
    ASSERT_TRUE(pane.WaitForFormat("#{alternate_on}", "0")) << pane.Dump();
    pane.SendText("exit");
    pane.SendKeys({"Enter"});
    EXPECT_EQ(pane.WaitForExit(), 0);
    EXPECT_EQ(pane.ModesAfter(), pane.ModesBefore());
}

// The process ids of a process's children.
std::vector<int> ChildrenOf(int pid) {
    std::string path =
        "/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children";
    std::vector<int> children;
    std::istringstream words(ReadHostFile(path));
    for (int child = 0; words >> child;) children.push_back(child);
    return children;
}

// SIGTSTP from outside, sent to the probe alone, gives the terminal back before the probe
// stops; `fg` brings it back redrawn.
TEST(Suspend, SigtstpFromOutside) {
    TmuxPane pane(Shell, ShellOptions());
    ASSERT_TRUE(RunProbeFromShell(pane));
    std::vector<int> children = ChildrenOf(pane.CommandPid());
    ASSERT_EQ(children.size(), 1u);
    ASSERT_EQ(kill(children[0], SIGTSTP), 0);
    ASSERT_TRUE(pane.WaitForText("Stopped")) << pane.Dump();
    ExpectShellScreen(pane);
    pane.SendText("fg");
    pane.SendKeys({"Enter"});
    ExpectProbeBack(pane, "b", "98");
    pane.SendText("q");
    ASSERT_TRUE(pane.WaitForText(Prompt)) << pane.Dump();
    pane.SendText("exit");
    pane.SendKeys({"Enter"});
    EXPECT_EQ(pane.WaitForExit(), 0);
}

// SIGSTOP cannot be caught, so the terminal stays as the probe left it while whatever runs
// meanwhile may change it (here: tmux resets the pane's terminal); SIGCONT takes the terminal
// again from scratch and redraws everything.
TEST(Suspend, SigstopThenSigcont) {
    TmuxOptions options;
    options.before = Marker;
    TmuxPane pane(Probe("keys"), options);
    ASSERT_TRUE(pane.Started());
    ASSERT_TRUE(pane.WaitForText("Ready")) << pane.Dump();
    ASSERT_TRUE(pane.Signal(SIGSTOP));
    pane.Tmux({"send-keys", "-R", "-t", "t"});
    ASSERT_TRUE(pane.WaitForNoText(Picture)) << pane.Dump();
    ASSERT_TRUE(pane.Signal(SIGCONT));
    ExpectProbeBack(pane, "c", "99");
    pane.SendText("q");
    EXPECT_EQ(pane.WaitForExit(), 0);
    ExpectTerminalGivenBack(pane, Marker, Picture);
}

// A terminal that has stopped reading (a stalled connection) holds the probe in the middle of
// an update; a terminating signal or a break still ends it, with its usual status.
TEST(StuckTerminal, SignalsEndARunBlockedOnOutput) {
    const struct {
        int signal;
        int status;
    } cases[] = {{SIGTERM, 128 + SIGTERM}, {SIGHUP, 128 + SIGHUP}, {SIGINT, 255}};
    for (const auto& c : cases) {
        SCOPED_TRACE("signal " + std::to_string(c.signal));
        SpareTerminal stuck;  // the test holds its far end and never reads it
        ASSERT_FALSE(stuck.path.empty());
        winsize size{};
        size.ws_row = 25;
        size.ws_col = 80;
        ASSERT_EQ(ioctl(stuck.master, TIOCSWINSZ, &size), 0);
        TmuxPane pane(Probe("flood") + " <" + stuck.path + " >" + stuck.path);
        ASSERT_TRUE(pane.Started());
        int pid = -1;
        ASSERT_TRUE(pane.WaitUntil([&] {
            pid = pane.CommandPid();
            return pid > 0 && ReadHostFile("/proc/" + std::to_string(pid) + "/cmdline")
                                      .rfind(TAVO_PROBE_PATH, 0) == 0;
        }));
        // Blocked once its output fills the terminal's buffer: asleep in a write.
        std::string wchan = "/proc/" + std::to_string(pid) + "/wchan";
        std::string stat = "/proc/" + std::to_string(pid) + "/stat";
        ASSERT_TRUE(pane.WaitUntil([&] {
            std::string fields = ReadHostFile(stat);
            std::size_t close = fields.rfind(')');
            return close != std::string::npos && fields.compare(close + 1, 3, " S ") == 0 &&
                   ReadHostFile(wchan).find("wait") != std::string::npos;
        })) << ReadHostFile(wchan);
        ASSERT_TRUE(pane.Signal(c.signal));
        EXPECT_EQ(pane.WaitForExit(10000), c.status) << "still blocked: " << ReadHostFile(wchan);
    }
}

}  // namespace
