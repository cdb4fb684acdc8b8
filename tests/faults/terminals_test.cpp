// The TAVO installer on terminals as people have them, end to end in tmux: the default 80 x 24
// of most emulators (the screen without its last row), a terminal smaller still (the notice,
// which lets only Ctrl-C act), a TERM that has no terminfo entry on this machine, Ctrl-Z at a
// question and `fg`, and messages that name the program as it was started.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/faults/session.h"
#include "tests/support/fresh.h"

namespace {

constexpr const char* DirQuestion = "Enter the directory to install to.";
constexpr const char* NoticeText = "needs a terminal of at least 80 x 24 characters";
const std::vector<std::string> ProductFiles = {"ENGLISH.LNG", "LICENSE.TXT", "README.TXT",
                                               "TAVO.CFG", "VERSION.ID"};

// The pane's rows at the drive prompt of the TAVO installer, on a terminal of `rows` rows.
std::vector<std::string> DrivePromptRows(int rows) {
    TempDir drive;
    TmuxOptions options = InstallerOptions(drive.path);
    options.rows = rows;
    TmuxPane pane(Quoted(TAVO_SETUP_PATH), options);
    EXPECT_TRUE(pane.WaitForText(DriveQuestion)) << pane.Dump();
    return pane.Text();
}

// On 80 x 24 the installer shows rows 1 to 24 of its screen, exactly as on 80 x 25, and leaves
// out row 25 (the bottom edge of its frame); a whole installation runs with every question and
// box readable, and the terminal is given back.
TEST(Terminals, AnInstallationOn80By24) {
    std::vector<std::string> full = DrivePromptRows(25);
    ASSERT_EQ(full.size(), 25u);
    std::vector<std::string> shown = DrivePromptRows(24);
    ASSERT_EQ(shown.size(), 24u);
    EXPECT_EQ(shown, std::vector<std::string>(full.begin(), full.begin() + 24))
        << "rows 1 to 24 at the top, row 25 left out";
    EXPECT_NE(full[24], full[23]);

    TempDir drive;
    TmuxOptions options = InstallerOptions(drive.path);
    options.rows = 24;
    TmuxPane pane(Quoted(TAVO_SETUP_PATH), options);
    ASSERT_TRUE(StartInstallation(pane, "TAVO", true));
    ASSERT_TRUE(pane.WaitForText(CompleteText)) << pane.Dump();
    EXPECT_FALSE(pane.Shows(NoticeText));
    pane.SendKeys({"Enter"});
    EXPECT_EQ(pane.WaitForExit(), 0);
    ExpectTerminalGivenBack(pane);
    EXPECT_EQ(FilesBelow(drive / "TAVO"), ProductFiles);
}

// Below 24 rows the notice says how to leave; Enter typed at it is dropped rather than
// answering the question nobody can see, and the question waits once it can be seen again.
// Ctrl-C at the notice ends the run as at any key read.
TEST(Terminals, TheNoticeAt80By23LetsOnlyCtrlCAct) {
    TempDir drive;
    TmuxOptions options = InstallerOptions(drive.path);
    options.rows = 23;
    TmuxPane pane(Quoted(TAVO_SETUP_PATH), options);
    ASSERT_TRUE(pane.WaitForText(NoticeText)) << pane.Dump();
    EXPECT_TRUE(pane.Shows("Ctrl-C quits.")) << pane.Dump();
    std::string notice;
    for (std::string row : pane.Text()) {
        while (!row.empty() && row.back() == ' ') row.pop_back();
        notice += row + " ";
    }
    EXPECT_NE(notice.find("this one has 80 x 23."), std::string::npos) << notice;
    pane.SendKeys({"Enter"});
    pane.SendKeys({"Escape"});
    pane.Resize(80, 25);
    ASSERT_TRUE(pane.WaitForText(DriveQuestion)) << pane.Dump();
    EXPECT_FALSE(pane.WaitForText(DirQuestion, 500)) << "Enter typed at the notice answered";
    EXPECT_FALSE(pane.WaitForExit(100).has_value()) << "Esc typed at the notice answered";
    pane.SendKeys({"Enter"});
    ASSERT_TRUE(pane.WaitForText(DirQuestion)) << pane.Dump();

    pane.Resize(80, 23);
    ASSERT_TRUE(pane.WaitForText(NoticeText)) << pane.Dump();
    pane.SendKeys({"C-c"});
    EXPECT_EQ(pane.WaitForExit(), 255);
    ExpectTerminalGivenBack(pane);
    EXPECT_TRUE(FilesBelow(drive.path).empty());
}

// A TERM of the xterm family without an entry here (as over ssh from a newer emulator) is
// driven as xterm-256color, which is said on standard error after the run; a TERM of no known
// family is one line suggesting a TERM that works, and exit 1.
TEST(Terminals, ATermWithoutAnEntry) {
    struct Case {
        const char* term;
        int status;          // how the run ends (Esc at the drive prompt: 0)
        const char* expect;  // what the line on standard error holds
    };
    const Case cases[] = {
        {"xterm-tavo-absent", 0, "driven as \"xterm-256color\""},
        {"foot-tavo-absent", 0, "driven as \"xterm-256color\""},
        {"tavo-absent-terminal", 1, "try TERM=xterm-256color"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.term);
        TempDir drive;
        TmuxOptions options = InstallerOptions(drive.path);
        options.term = c.term;
        TmuxPane pane(Quoted(TAVO_SETUP_PATH) + " 2> " + Quoted(drive / "err.txt"), options);
        if (c.status == 0) {
            ASSERT_TRUE(pane.WaitForText(DriveQuestion)) << pane.Dump();
            pane.SendKeys({"Escape"});
        }
        EXPECT_EQ(pane.WaitForExit(), c.status);
        ExpectTerminalGivenBack(pane);
        std::ifstream err(drive / "err.txt");
        std::string line;
        ASSERT_TRUE(std::getline(err, line));
        EXPECT_EQ(line.rfind("tavo-setup: ", 0), 0u) << line;
        EXPECT_NE(line.find(std::string("\"") + c.term + "\""), std::string::npos) << line;
        EXPECT_NE(line.find(c.expect), std::string::npos) << line;
        EXPECT_FALSE(std::getline(err, line)) << "one line only";
    }
}

// Ctrl-Z at a question suspends the installer: the shell reports the job stopped on its own
// screen, and `fg` brings the installer back with its whole screen redrawn, at the question,
// which then takes its keys.
TEST(Terminals, SuspendedWithCtrlZAndBroughtBack) {
    TempDir drive;
    TmuxOptions options = InstallerOptions(drive.path, {"PS1=shell> "});
    TmuxPane pane("bash --norc --noprofile -i", options);
    ASSERT_TRUE(pane.WaitForText("shell> ")) << pane.Dump();
    pane.SendText(Quoted(TAVO_SETUP_PATH));
    pane.SendKeys({"Enter"});
    ASSERT_TRUE(pane.WaitForText(DriveQuestion)) << pane.Dump();
    pane.SendKeys({"C-z"});
    ASSERT_TRUE(pane.WaitForText("Stopped")) << pane.Dump();
    EXPECT_TRUE(pane.WaitForFormat("#{alternate_on}", "0")) << pane.Dump();
    EXPECT_FALSE(pane.Shows("Installation Utility")) << pane.Dump();
    pane.SendText("fg");
    pane.SendKeys({"Enter"});
    ASSERT_TRUE(pane.WaitForText(DriveQuestion)) << pane.Dump();
    EXPECT_TRUE(pane.WaitForText("Installation Utility")) << "the whole screen\n" << pane.Dump();
    EXPECT_TRUE(pane.Shows("DESTINATION DRIVE:")) << pane.Dump();
    EXPECT_EQ(pane.Format("#{alternate_on}"), "1");
    pane.SendKeys({"Enter"});
    ASSERT_TRUE(pane.WaitForText(DirQuestion)) << pane.Dump();
    pane.SendKeys({"Escape"});
    ASSERT_TRUE(pane.WaitForFormat("#{alternate_on}", "0")) << pane.Dump();
    pane.SendText("exit");
    pane.SendKeys({"Enter"});
    EXPECT_EQ(pane.WaitForExit(), 0);
    ExpectTerminalGivenBack(pane);
}

// Messages name the program as it was started: through a link of another name, that name.
TEST(Terminals, MessagesNameTheProgramAsStarted) {
    TempDir dir;
    std::string link = dir / "install-me";
    ASSERT_EQ(symlink(TAVO_SETUP_PATH, link.c_str()), 0);
    CapturedRun run = RunWithoutTerminal({link}, {"TERM=xterm-256color", "PATH=/usr/bin:/bin"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "install-me: standard input and output must both be a terminal\n");
}

}  // namespace
