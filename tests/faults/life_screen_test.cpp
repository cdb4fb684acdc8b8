// The product's life on the full screen, in a real terminal (tmux): a branded installer with a
// licence and a program to run after installing. The licence panel scrolls to its end, Decline
// leaves nothing behind and Accept goes on to the destination; after "Installation complete."
// the run box starts the installed program with the terminal given back (No starts nothing);
// and an earlier version in the destination is named in the confirmation box.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/e2e/pane_checks.h"
#include "tests/faults/session.h"
#include "tests/support/hostfile.h"

namespace {

constexpr const char* Title = "Acme Writer 1.5 Setup";
constexpr const char* LicenceTitle = "Licence of Acme Writer 1.5";
constexpr const char* RunQuestion = "Run bin/show now?";

// The installer of the tests: README.TXT and bin/show, a program that writes its working
// directory, its arguments and the terminal's modes to ran.txt, says hello and waits for a line.
// Its licence has 40 numbered lines.
std::string MakeLifeInstaller(const TempDir& dir, const std::string& version = "1.5",
                              bool withOld = false) {
    const std::string files = dir / ("files-" + version);
    mkdir(files.c_str(), 0755);
    mkdir((files + "/bin").c_str(), 0755);
    WriteHostFile(files + "/README.TXT", "Read me.\n");
    if (withOld) WriteHostFile(files + "/OLD.TXT", "Only in the old one.\n");
    WriteHostFile(files + "/bin/show",
                  "#!/bin/sh\npwd > ran.txt\nfor a in \"$@\"; do echo \"[$a]\" >> ran.txt; done\n"
                  "stty -g >> ran.txt\necho program-says-hello\nread answer\nexit 7\n");
    chmod((files + "/bin/show").c_str(), 0755);
    std::string licence;
    for (int i = 1; i <= 40; ++i) licence += "Licence line " + std::to_string(i) + ".\n";
    WriteHostFile(dir / "licence.txt", licence);
    WriteHostFile(dir / "acme.product", "name = Acme Writer\nversion = " + version +
                                            "\ntitle = Acme Writer " + version +
                                            " Setup\nlicense = licence.txt\n"
                                            "run = bin/show \"two words\" last\n");
    const std::string setup = dir / ("setup-" + version);
    std::vector<std::string> build = {
        SFXPACK_PATH,         "build", "-o", setup, "--stub", TAVO_STUB_PATH, "--product",
        dir / "acme.product", files};
    std::string line;
    for (const std::string& word : build) line += ShellQuote(word) + " ";
    CommandResult built = RunCommand(line);
    EXPECT_EQ(built.exitCode, 0) << built.errors;
    return setup;
}

// Scrolls the licence to its end and back, checking what shows.
void ScrollTheLicence(TmuxPane& pane) {
    ASSERT_TRUE(pane.WaitForText(LicenceTitle)) << pane.Dump();
    EXPECT_TRUE(pane.Shows("Lines 1-14 of 40")) << pane.Dump();
    EXPECT_TRUE(pane.Shows("Licence line 14.") && !pane.Shows("Licence line 15."));
    pane.SendKeys({"Down"});
    EXPECT_TRUE(pane.WaitForText("Lines 2-15 of 40")) << pane.Dump();
    pane.SendKeys({"NPage"});
    EXPECT_TRUE(pane.WaitForText("Lines 16-29 of 40")) << pane.Dump();
    pane.SendKeys({"End"});
    EXPECT_TRUE(pane.WaitForText("Licence line 40.")) << pane.Dump();
    EXPECT_TRUE(pane.Shows("Lines 27-40 of 40")) << pane.Dump();
    pane.SendKeys({"Down", "PPage"});
    EXPECT_TRUE(pane.WaitForText("Lines 13-26 of 40")) << pane.Dump();
    pane.SendKeys({"Up", "Home"});
    EXPECT_TRUE(pane.WaitForText("Lines 1-14 of 40")) << pane.Dump();
    // The mouse wheel: two turns down, one up.
    pane.SendBytes("\033[<65;40;10M\033[<65;40;10M\033[<64;40;10M");
    EXPECT_TRUE(pane.WaitForText("Lines 2-15 of 40")) << pane.Dump();
    pane.SendKeys({"Home"});
    EXPECT_TRUE(pane.WaitForText("Lines 1-14 of 40")) << pane.Dump();
}

}  // namespace

TEST(LifeScreen, DeclineLeavesNothingAndAcceptGoesOn) {
    TempDir dir;
    const std::string setup = MakeLifeInstaller(dir);
    const std::string drive = dir / "drive";
    mkdir(drive.c_str(), 0755);
    {
        TmuxPane pane(Quoted(setup), InstallerOptions(drive));
        ASSERT_TRUE(pane.Started());
        ScrollTheLicence(pane);
        // Decline is chosen at first: Enter declines, as Esc does.
        EXPECT_TRUE(pane.Shows("►DECLINE◄")) << pane.Dump();
        pane.SendKeys({"Enter"});
        EXPECT_EQ(pane.WaitForExit(), 0);
        ::ExpectTerminalGivenBack(pane, BeforeMarker, Title);
        EXPECT_EQ(FilesBelow(drive), std::vector<std::string>{});
    }
    {
        TmuxPane pane(Quoted(setup), InstallerOptions(drive));
        ASSERT_TRUE(pane.WaitForText(LicenceTitle)) << pane.Dump();
        pane.SendKeys({"Escape"});
        EXPECT_EQ(pane.WaitForExit(), 0);
        EXPECT_EQ(FilesBelow(drive), std::vector<std::string>{});
    }
    TmuxPane pane(Quoted(setup), InstallerOptions(drive));
    ASSERT_TRUE(pane.WaitForText(LicenceTitle)) << pane.Dump();
    pane.SendKeys({"Left"});
    EXPECT_TRUE(pane.WaitForText("►ACCEPT◄")) << pane.Dump();
    pane.SendKeys({"Enter"});
    ASSERT_TRUE(StartInstallation(pane, "RA", true));
    ASSERT_TRUE(pane.WaitForText(CompleteText)) << pane.Dump();
    pane.SendKeys({"Enter"});
    ASSERT_TRUE(pane.WaitForText(RunQuestion)) << pane.Dump();
    pane.SendKeys({"n"});
    EXPECT_EQ(pane.WaitForExit(), 0);
    ::ExpectTerminalGivenBack(pane, BeforeMarker, Title);
    EXPECT_EQ(FilesBelow(drive), (std::vector<std::string>{"RA/.acme-writer.manifest",
                                                           "RA/README.TXT", "RA/bin/show"}))
        << "No runs nothing";
}

TEST(LifeScreen, YesRunsTheProgramWithTheTerminalGivenBack) {
    TempDir dir;
    const std::string setup = MakeLifeInstaller(dir);
    const std::string drive = dir / "drive";
    mkdir(drive.c_str(), 0755);
    TmuxPane pane(Quoted(setup), InstallerOptions(drive));
    ASSERT_TRUE(pane.WaitForText(LicenceTitle)) << pane.Dump();
    pane.SendKeys({"a"});
    ASSERT_TRUE(StartInstallation(pane, "RA", true));
    ASSERT_TRUE(pane.WaitForText(CompleteText)) << pane.Dump();
    pane.SendKeys({"Enter"});
    ASSERT_TRUE(pane.WaitForText(RunQuestion)) << pane.Dump();
    pane.SendKeys({"Enter"});

    // The program runs on the shell's screen, with the terminal's modes as before the run.
    ASSERT_TRUE(pane.WaitForText("program-says-hello")) << pane.Dump();
    EXPECT_EQ(pane.Format("#{alternate_on}#{cursor_flag}#{mouse_any_flag}"), "010");
    EXPECT_TRUE(pane.Shows(BeforeMarker)) << pane.Dump();
    EXPECT_FALSE(pane.Shows(Title)) << pane.Dump();
    pane.SendKeys({"Enter"});
    EXPECT_EQ(pane.WaitForExit(), 7) << "the installer ends with the program's status";
    const std::string ran = ReadHostFile(drive + "/RA/ran.txt");
    EXPECT_EQ(ran, drive + "/RA\n[two words]\n[last]\n" + pane.ModesBefore() + "\n");
}

TEST(LifeScreen, TheConfirmationBoxNamesTheVersionFoundAndNoRunAsksNothing) {
    TempDir dir;
    const std::string drive = dir / "drive";
    mkdir(drive.c_str(), 0755);
    const std::string old = MakeLifeInstaller(dir, "1.0", true);
    CommandResult first = RunCommand(ShellQuote(old) + " --quiet --accept-license --target " +
                                     ShellQuote(drive + "/RA"));
    ASSERT_EQ(first.exitCode, 0) << first.errors;
    const std::string setup = MakeLifeInstaller(dir);

    TmuxPane pane(Quoted(setup) + " --no-run", InstallerOptions(drive));
    ASSERT_TRUE(pane.WaitForText(LicenceTitle)) << pane.Dump();
    pane.SendKeys({"a"});
    ASSERT_TRUE(WalkToProceed(pane, "RA", false));
    EXPECT_TRUE(pane.Shows("Version 1.0 found there will be upgraded.")) << pane.Dump();
    pane.SendKeys({"Enter"});
    ASSERT_TRUE(pane.WaitForText(CompleteText)) << pane.Dump();
    pane.SendKeys({"Enter"});
    EXPECT_EQ(pane.WaitForExit(), 0) << "--no-run: no question, nothing run";
    EXPECT_EQ(FilesBelow(drive), (std::vector<std::string>{"RA/.acme-writer.manifest",
                                                           "RA/README.TXT", "RA/bin/show"}))
        << "OLD.TXT, which 1.5 dropped, has gone";
}
