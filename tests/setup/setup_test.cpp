// The TAVO installer from its first screen to its last, in a real terminal (tmux), typed at as a
// person would: a full installation, the ways to give up, the dialogue's loops, and the boxes of
// a damaged payload and a failing disk. Each test runs the real build/tavo-setup, or an
// installer that sfxpack builds from the test's own files on the same stub.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/pane_checks.h"
#include "tests/e2e/tmux_harness.h"
#include "tests/support/hostfile.h"

namespace {

constexpr const char* Marker = "marker-before-the-installer";
constexpr const char* DriveQuestion = "Enter the letter of the DRIVE to install to.";
constexpr const char* DirQuestion = "Enter the directory to install to.";
constexpr const char* CorrectQuestion = "Are the destination drive and path correct?";
constexpr const char* ProceedQuestion = "Proceed with installation?";
constexpr const char* Complete = "Installation complete.";

// The adapter's colours as the 256-colour palette shows them.
constexpr int Black = 16;
constexpr int Cyan = 37;
constexpr int LightGrey = 248;
constexpr int DarkGrey = 240;
constexpr int LightCyan = 87;
constexpr int LightGreen = 83;
constexpr int Yellow = 227;
constexpr int White = 231;

const std::vector<std::string> ProductFiles = {"README.TXT", "LICENSE.TXT", "ENGLISH.LNG",
                                               "TAVO.CFG", "VERSION.ID"};

// Runs sfxpack; its exit status, with its output in the failure message.
int Sfxpack(const std::vector<std::string>& args, std::string* out = nullptr) {
    std::vector<std::string> argv = {SFXPACK_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    CapturedRun run = RunWithoutTerminal(argv, {"PATH=/usr/bin:/bin", "TZ=UTC"});
    if (out != nullptr) *out = run.out;
    if (run.status != 0) ADD_FAILURE() << "sfxpack failed: " << run.err << run.out;
    return run.status;
}

// An installer on the TAVO stub with the given archive appended.
std::string InstallerFromArchive(const TempDir& scratch, const std::string& archive,
                                 const std::string& name) {
    std::string setup = scratch / name;
    Sfxpack({"build", "-o", setup, "--stub", TAVO_STUB_PATH, "--archive", archive});
    return setup;
}

// The byte offset of the local header of member `index` (0-based) in a bare archive.
std::size_t LocalHeaderOffset(const std::string& archive, int index) {
    std::size_t pos = 0;
    for (int i = 0; i < index; ++i) {
        auto word = [&](std::size_t at, int bytes) {
            std::size_t value = 0;
            for (int b = bytes - 1; b >= 0; --b) {
                value = value * 256 + static_cast<unsigned char>(archive.at(at + b));
            }
            return value;
        };
        pos += 30 + word(pos + 26, 2) + word(pos + 28, 2) + word(pos + 18, 4);
    }
    return pos;
}

// CRC-32 of the ZIP format, bit by bit.
std::uint32_t Crc32(const std::string& bytes) {
    std::uint32_t crc = 0xFFFFFFFF;
    for (unsigned char c : bytes) {
        crc ^= c;
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

std::string Hex8(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%08Xh", value);
    return text;
}

std::string TextOfRow(TmuxPane& pane, int row, int column, int count) {
    std::vector<std::vector<PaneCell>> cells = pane.Cells();
    std::string text;
    for (int c = column; c < column + count; ++c) {
        text +=
            cells.at(static_cast<std::size_t>(row - 1)).at(static_cast<std::size_t>(c - 1)).text;
    }
    return text;
}

const PaneCell& CellAt(const std::vector<std::vector<PaneCell>>& cells, int row, int column) {
    return cells.at(static_cast<std::size_t>(row - 1)).at(static_cast<std::size_t>(column - 1));
}

// A pane running an installer with drive C: (and more drives, given as NAME=dir) mapped.
TmuxOptions Options(const TempDir& drive, std::vector<std::string> moreEnv = {}) {
    TmuxOptions options;
    options.before = Marker;
    options.workDir = drive.path;
    options.env = std::move(moreEnv);
    options.env.push_back("SFX_DRIVE_C=" + drive.path);
    return options;
}

// After the end: the shell's earlier screen is back and the terminal is as it was.
void ExpectTerminalGivenBack(TmuxPane& pane) {
    ExpectTerminalGivenBack(pane, Marker, "Installation Utility");
}

// Walks the dialogue with the default drive, a typed directory (the one offered when empty;
// created on Yes when missing) and Yes to both confirmations.
void InstallInto(TmuxPane& pane, const std::string& directory, bool missing) {
    ASSERT_TRUE(pane.WaitForText(DriveQuestion)) << pane.Dump();
    pane.SendKeys({"Enter"});
    ASSERT_TRUE(pane.WaitForText(DirQuestion)) << pane.Dump();
    if (!directory.empty()) pane.SendText(directory);
    pane.SendKeys({"Enter"});
    if (missing) {
        ASSERT_TRUE(pane.WaitForText("Directory does not exist.")) << pane.Dump();
        pane.SendKeys({"Enter"});
    }
    ASSERT_TRUE(pane.WaitForText(CorrectQuestion)) << pane.Dump();
    pane.SendKeys({"Enter"});
    ASSERT_TRUE(pane.WaitForText(ProceedQuestion)) << pane.Dump();
    pane.SendKeys({"Enter"});
}

}  // namespace

// ---- A whole installation ----------------------------------------------------------------------

TEST(Installation, TheProductArrivesByteExactAndStampedIntoANewDirectory) {
    TempDir drive;
    TmuxPane pane(ShellQuote(TAVO_SETUP_PATH), Options(drive));
    ASSERT_TRUE(pane.Started());
    InstallInto(pane, "TAVO\\V2", true);
    ASSERT_TRUE(pane.WaitForText(Complete)) << pane.Dump();
    EXPECT_TRUE(pane.Shows("Press any key to return to DOS"));
    pane.SendKeys({"x"});
    EXPECT_EQ(pane.WaitForExit(), 0);
    ExpectTerminalGivenBack(pane);

    // Every file byte for byte, and sfxpack's own check of sizes, CRCs and stamps (in the
    // zone the installer ran in).
    std::string dir = drive / "TAVO/V2";
    ASSERT_TRUE(HostIsDir(dir));
    for (const std::string& name : ProductFiles) {
        EXPECT_EQ(ReadHostFile(dir + "/" + name),
                  ReadHostFile(std::string(TAVO_PRODUCT_DIR) + "/" + name))
            << name;
    }
    std::string report;
    EXPECT_EQ(Sfxpack({"verify", TAVO_SETUP_PATH, dir}, &report), 0) << report;
}

// The permission bits of the file at a host path.
mode_t PermissionsOf(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 07777;
}

// Files of 0755, 0700, 0600, 0644 and 0444 packed by sfxpack build arrive with their modes less
// the umask (027 here), and verify agrees; built with --no-modes, the archive records none and
// every file gets the default mode; the --zip form gives Debian's unzip the same modes.
TEST(Installation, PermissionsTravelWithTheFiles) {
    TempDir work;
    TempDir drive;
    const std::string src = work / "src";
    ASSERT_EQ(mkdir(src.c_str(), 0755), 0);
    const struct {
        const char* name;
        mode_t mode;
    } files[] = {{"RUN.SH", 0755},
                 {"PRIVATE.KEY", 0700},
                 {"SECRET.TXT", 0600},
                 {"README.TXT", 0644},
                 {"FIXED.DAT", 0444}};
    for (const auto& f : files) {
        WriteHostFile(src + "/" + f.name, f.name);
        ASSERT_EQ(chmod((src + "/" + f.name).c_str(), f.mode), 0);
    }
    const std::string setup = work / "setup";
    const std::string plain = work / "plain-setup";
    ASSERT_EQ(Sfxpack({"build", "-o", setup, "--stub", TAVO_STUB_PATH, src}), 0);
    ASSERT_EQ(Sfxpack({"build", "-o", plain, "--stub", TAVO_STUB_PATH, "--no-modes", src}), 0);
    // An ASi Unix field's ID and length, looked for in the archive behind the stub.
    const std::string field("\x6E\x75\x0E\x00", 4);
    const std::size_t stubSize = ReadHostFile(TAVO_STUB_PATH).size();
    EXPECT_NE(ReadHostFile(setup).find(field, stubSize), std::string::npos);
    EXPECT_EQ(ReadHostFile(plain).find(field, stubSize), std::string::npos);

    for (const std::string* installer : {&setup, &plain}) {
        const std::string dir = installer == &setup ? "RA" : "PLAIN";
        SCOPED_TRACE(dir);
        TmuxPane pane("(umask 027; exec " + ShellQuote(*installer) + ")", Options(drive));
        InstallInto(pane, dir, true);
        ASSERT_TRUE(pane.WaitForText(Complete)) << pane.Dump();
        pane.SendKeys({"Enter"});
        EXPECT_EQ(pane.WaitForExit(), 0);
        for (const auto& f : files) {
            mode_t wanted = installer == &setup ? f.mode & ~0027 : 0640;
            EXPECT_EQ(PermissionsOf(drive / (dir + "/" + f.name)), wanted) << f.name;
        }
    }
    // verify compares the modes after the same umask, and finds a changed one.
    mode_t before = umask(027);
    std::string report;
    EXPECT_EQ(Sfxpack({"verify", setup, drive / "RA"}, &report), 0) << report;
    ASSERT_EQ(chmod((drive / "RA/RUN.SH").c_str(), 0640), 0);
    std::vector<std::string> argv = {SFXPACK_PATH, "verify", setup, drive / "RA"};
    CapturedRun changed = RunWithoutTerminal(argv, {"PATH=/usr/bin:/bin", "TZ=UTC"});
    umask(before);
    EXPECT_EQ(changed.status, 1);
    EXPECT_EQ(changed.out, "RUN.SH: mode -rw-r-----, the archive says -rwxr-x---\n");

    const std::string zip = work / "modes.zip";
    ASSERT_EQ(Sfxpack({"create", "--zip", zip, src}), 0);
    const std::string unzipped = work / "unzipped";
    CapturedRun unzip =
        RunWithoutTerminal({"/usr/bin/unzip", "-q", "-d", unzipped, zip}, {"PATH=/usr/bin:/bin"});
    ASSERT_EQ(unzip.status, 0) << unzip.err;
    for (const auto& f : files) {
        EXPECT_EQ(PermissionsOf(unzipped + "/" + f.name), f.mode) << f.name;
    }
}

TEST(Installation, WithoutADriveMapCIsTheWorkingDirectory) {
    TempDir here;
    TmuxOptions options;
    options.before = Marker;
    options.workDir = here.path;  // no SFX_DRIVE_ variable at all
    TmuxPane pane(ShellQuote(TAVO_SETUP_PATH), options);
    InstallInto(pane, "RA", true);  // the default, C:\RA
    ASSERT_TRUE(pane.WaitForText(Complete)) << pane.Dump();
    pane.SendKeys({"Enter"});
    EXPECT_EQ(pane.WaitForExit(), 0);
    for (const std::string& name : ProductFiles)
        EXPECT_TRUE(HostExists(here / ("RA/" + name))) << name;
}

TEST(Installation, AFinalBackslashInTheDirectoryIsHarmless) {
    // "GAMES\" gives the destination C:\GAMES\\ (the directory's own "\" and the one added).
    TempDir drive;
    TmuxPane pane(ShellQuote(TAVO_SETUP_PATH), Options(drive));
    InstallInto(pane, "GAMES\\", true);
    ASSERT_TRUE(pane.WaitForText(Complete)) << pane.Dump();
    pane.SendKeys({"Enter"});
    EXPECT_EQ(pane.WaitForExit(), 0);
    for (const std::string& name : ProductFiles) {
        EXPECT_EQ(ReadHostFile(drive / ("GAMES/" + name)),
                  ReadHostFile(std::string(TAVO_PRODUCT_DIR) + "/" + name))
            << name;
    }
}

TEST(Installation, ScreenAtRestAndDuringExtraction) {
    // Three members; the second cannot be created (a directory of its name is in the way), so
    // the installer stops on its action line with both bars showing the first member's end.
    TempDir work;
    TempDir drive;
    std::string text;
    for (int i = 0; i < 400; ++i) text += "line " + std::to_string(i % 37) + " of the TAVO notes\n";
    WriteHostFile(work / "A.TXT", text);
    WriteHostFile(work / "B.TXT", "second");
    WriteHostFile(work / "C.TXT", "third");
    std::string archive = work / "three.qv";
    ASSERT_EQ(Sfxpack({"create", archive, work / "A.TXT", work / "B.TXT", work / "C.TXT"}), 0);
    std::string setup = InstallerFromArchive(work, archive, "three-setup");
    ASSERT_EQ(mkdir((drive / "RA").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((drive / "RA/B.TXT").c_str(), 0755), 0);

    TmuxPane pane(ShellQuote(setup), Options(drive));
    ASSERT_TRUE(pane.WaitForText(DriveQuestion)) << pane.Dump();
    {
        auto cells = pane.Cells();
        EXPECT_EQ(TextOfRow(pane, 2, 5, 33), "TAVO v2.00  Installation Utility ");
        EXPECT_EQ(CellAt(cells, 2, 5).fg, Black);
        EXPECT_EQ(CellAt(cells, 2, 5).bg, LightGrey);
        EXPECT_EQ(CellAt(cells, 2, 40).fg, DarkGrey);  // the maker's notice
        EXPECT_EQ(CellAt(cells, 15, 8).fg, Cyan);      // DESTINATION DRIVE:
        EXPECT_EQ(CellAt(cells, 15, 8).bg, DarkGrey);
        EXPECT_EQ(TextOfRow(pane, 15, 8, 22), "DESTINATION DRIVE: C:\\");
        EXPECT_EQ(CellAt(cells, 15, 27).bg, Black);  // the drive letter's cell, marked
        EXPECT_EQ(CellAt(cells, 15, 27).fg, White);
        // The destination panel is raised while the dialogue runs, the message box sunken.
        EXPECT_EQ(TextOfRow(pane, 14, 4, 1), "┌");
        EXPECT_EQ(CellAt(cells, 14, 4).fg, LightGrey);
        EXPECT_EQ(CellAt(cells, 17, 77).fg, Black);
        EXPECT_EQ(CellAt(cells, 18, 4).fg, Black);
        EXPECT_EQ(CellAt(cells, 24, 77).fg, LightGrey);
        EXPECT_EQ(CellAt(cells, 20, 18).fg, LightCyan);  // the box's text
    }
    pane.SendKeys({"Enter"});
    ASSERT_TRUE(pane.WaitForText(DirQuestion)) << pane.Dump();
    pane.SendKeys({"Enter"});
    ASSERT_TRUE(pane.WaitForText(CorrectQuestion)) << pane.Dump();
    {
        auto cells = pane.Cells();
        EXPECT_EQ(TextOfRow(pane, 23, 30, 5), "►YES◄");
        EXPECT_EQ(CellAt(cells, 23, 30).fg, Yellow);
        EXPECT_EQ(CellAt(cells, 23, 31).fg, White);
        EXPECT_EQ(CellAt(cells, 23, 34).fg, Yellow);
        EXPECT_EQ(TextOfRow(pane, 23, 46, 4), " No ");
        EXPECT_EQ(CellAt(cells, 23, 47).fg, LightGrey);
        EXPECT_EQ(CellAt(cells, 23, 47).bg, DarkGrey);
    }
    pane.SendKeys({"Right"});
    ASSERT_TRUE(pane.WaitUntil([&] { return TextOfRow(pane, 23, 46, 4) == "►NO◄"; }))
        << pane.Dump();
    EXPECT_EQ(TextOfRow(pane, 23, 30, 5), " Yes ");
    pane.SendKeys({"Left"});
    ASSERT_TRUE(pane.WaitUntil([&] { return TextOfRow(pane, 23, 30, 5) == "►YES◄"; }))
        << pane.Dump();
    pane.SendKeys({"Enter"});
    ASSERT_TRUE(pane.WaitForText(ProceedQuestion)) << pane.Dump();
    pane.SendKeys({"Enter"});

    ASSERT_TRUE(pane.WaitForText("Could not open B.TXT!!   Press ENTER..")) << pane.Dump();
    {
        auto cells = pane.Cells();
        EXPECT_EQ(TextOfRow(pane, 19, 8, 16), "CURRENT ACTION: ");
        EXPECT_EQ(TextOfRow(pane, 22, 8, 15), "FILE PROGRESS: ");
        EXPECT_EQ(TextOfRow(pane, 23, 8, 18), "OVERALL PROGRESS: ");
        EXPECT_EQ(TextOfRow(pane, 19, 26, 50),
                  "Could not open B.TXT!!   Press ENTER..            ");
        EXPECT_EQ(CellAt(cells, 19, 26).fg, White);
        EXPECT_EQ(CellAt(cells, 19, 26).bg, DarkGrey);
        // A shrunk member ends with a full file bar: 50 full blocks, yellow on black.
        std::string full;
        for (int i = 0; i < 50; ++i) full += "█";
        EXPECT_EQ(TextOfRow(pane, 22, 26, 50), full);
        EXPECT_EQ(CellAt(cells, 22, 26).fg, Yellow);
        EXPECT_EQ(CellAt(cells, 22, 75).bg, Black);
        // The overall bar: A's data bytes of the whole archive, light cyan on black.
        std::string archiveBytes = ReadHostFile(archive);
        std::size_t secondHeader = LocalHeaderOffset(archiveBytes, 1);
        // A's header, its 5-character name and its extra field come before its data.
        std::size_t aExtra = static_cast<std::uint8_t>(archiveBytes[28]) |
                             static_cast<std::size_t>(static_cast<std::uint8_t>(archiveBytes[29]))
                                 << 8;
        std::size_t aData = secondHeader - 30 - 5 - aExtra;
        // The bars move on every tenth byte: the last move comes with A's tenth-last byte.
        int percent = static_cast<int>(100.0 / static_cast<double>(archiveBytes.size()) *
                                           static_cast<double>(aData - 9) +
                                       0.5);
        std::string bar;
        for (int i = 0; i < percent / 2; ++i) bar += "█";
        if (percent % 2 == 1) bar += "▌";
        bar += std::string(static_cast<std::size_t>(50 - percent / 2 - percent % 2), ' ');
        EXPECT_EQ(TextOfRow(pane, 23, 26, 50), bar) << percent << " %";
        EXPECT_EQ(CellAt(cells, 23, 26).fg, LightCyan);
        EXPECT_EQ(CellAt(cells, 23, 26).bg, Black);
    }
    pane.SendKeys({"Enter"});  // the console's line read: the next member installs
    ASSERT_TRUE(pane.WaitForText(Complete)) << pane.Dump();
    pane.SendKeys({"Enter"});
    EXPECT_EQ(pane.WaitForExit(), 0);
    ExpectTerminalGivenBack(pane);
    EXPECT_EQ(ReadHostFile(drive / "RA/A.TXT"), text);
    EXPECT_TRUE(HostIsDir(drive / "RA/B.TXT"));
    EXPECT_EQ(ReadHostFile(drive / "RA/C.TXT"), "third");
}

TEST(Installation, ABrandedInstallerShowsItsProductAndInstallsIntoItsOwnDirectory) {
    // One stub, another product: sfxpack build --product writes Acme's record into its copy.
    TempDir work;
    TempDir c;
    TempDir d;
    WriteHostFile(work / "WRITER.TXT", "Acme Writer's own notes\n");
    std::string setup = work / "acme-setup";
    ASSERT_EQ(Sfxpack({"build", "-o", setup, "--stub", TAVO_STUB_PATH, "--product",
                       std::string(TAVO_TEST_DATA_DIR) + "/acme.product", work / "WRITER.TXT"}),
              0);

    TmuxPane pane(ShellQuote(setup), Options(c, {"SFX_DRIVE_D=" + d.path}));
    ASSERT_TRUE(pane.WaitForText(DriveQuestion)) << pane.Dump();
    {
        auto cells = pane.Cells();
        EXPECT_EQ(TextOfRow(pane, 2, 5, 21), "Acme Writer 1.5 Setup");
        EXPECT_EQ(CellAt(cells, 2, 5).fg, Black);
        EXPECT_EQ(CellAt(cells, 2, 5).bg, LightGrey);
        EXPECT_EQ(TextOfRow(pane, 2, 26, 14), std::string(14, ' '));
        EXPECT_EQ(TextOfRow(pane, 2, 40, 22), "(c) 2027 Acme Software");
        EXPECT_EQ(CellAt(cells, 2, 40).fg, DarkGrey);
        EXPECT_EQ(CellAt(cells, 2, 40).bg, LightGrey);
        // The introductory panel: lines centred at column 40 - length / 2, the first three
        // yellow, the rest white, all on dark grey.
        EXPECT_EQ(TextOfRow(pane, 4, 26, 29), "Acme Writer edits plain text.");
        EXPECT_EQ(CellAt(cells, 4, 26).fg, Yellow);
        EXPECT_EQ(CellAt(cells, 4, 26).bg, DarkGrey);
        EXPECT_EQ(TextOfRow(pane, 6, 25, 30), "Its café menu needs no set-up.");
        EXPECT_EQ(CellAt(cells, 6, 25).fg, Yellow);
        EXPECT_EQ(TextOfRow(pane, 7, 23, 34), "Keep the directory's name at hand.");
        EXPECT_EQ(CellAt(cells, 7, 23).fg, White);
        EXPECT_EQ(TextOfRow(pane, 15, 27, 3), "D:\\");
    }
    EXPECT_FALSE(pane.Shows("TAVO"));
    InstallInto(pane, "", true);  // the drive and directory offered
    ASSERT_TRUE(pane.WaitForText(Complete)) << pane.Dump();
    {
        // The installation panel: the title and a blank line in light green, then the notes.
        auto cells = pane.Cells();
        EXPECT_EQ(TextOfRow(pane, 4, 33, 15), "Acme Writer 1.5");
        EXPECT_EQ(CellAt(cells, 4, 33).fg, LightGreen);
        EXPECT_EQ(TextOfRow(pane, 5, 3, 76), std::string(76, ' '));
        EXPECT_EQ(TextOfRow(pane, 6, 21, 38), "Start WRITER.EXE in the new directory.");
        EXPECT_EQ(CellAt(cells, 6, 21).fg, Yellow);
        EXPECT_EQ(TextOfRow(pane, 8, 35, 10), "Thank you.");
        EXPECT_EQ(CellAt(cells, 8, 35).fg, White);
        EXPECT_EQ(TextOfRow(pane, 16, 27, 11), "ACME\\WRITER");
    }
    pane.SendKeys({"Enter"});
    EXPECT_EQ(pane.WaitForExit(), 0);
    ExpectTerminalGivenBack(pane, Marker, "Acme Writer 1.5 Setup");
    EXPECT_EQ(ReadHostFile(d / "ACME/WRITER/WRITER.TXT"), "Acme Writer's own notes\n");
    EXPECT_FALSE(HostExists(c / "RA"));
}

// ---- Giving up
// -----------------------------------------------------------------------------------

TEST(GivingUp, EscAtTheDriveStepInstallsNothingAndShowsNoBox) {
    TempDir drive;
    TmuxPane pane(ShellQuote(TAVO_SETUP_PATH), Options(drive));
    ASSERT_TRUE(pane.WaitForText(DriveQuestion)) << pane.Dump();
    pane.SendKeys({"Escape"});
    EXPECT_EQ(pane.WaitForExit(), 0);
    ExpectTerminalGivenBack(pane);
    EXPECT_FALSE(HostExists(drive / "RA"));
}

TEST(GivingUp, NoAtProceedInstallsNothing) {
    TempDir drive;
    ASSERT_EQ(mkdir((drive / "RA").c_str(), 0755), 0);
    TmuxPane pane(ShellQuote(TAVO_SETUP_PATH), Options(drive));
    ASSERT_TRUE(pane.WaitForText(DriveQuestion)) << pane.Dump();
    pane.SendKeys({"Enter"});
    ASSERT_TRUE(pane.WaitForText(DirQuestion)) << pane.Dump();
    pane.SendKeys({"Enter"});
    ASSERT_TRUE(pane.WaitForText(CorrectQuestion)) << pane.Dump();
    pane.SendKeys({"Enter"});
    ASSERT_TRUE(pane.WaitForText(ProceedQuestion)) << pane.Dump();
    pane.SendKeys({"n"});
    EXPECT_EQ(pane.WaitForExit(), 0);
    ExpectTerminalGivenBack(pane);
    EXPECT_TRUE(std::filesystem::is_empty(drive / "RA"));
}

TEST(GivingUp, CtrlCEndsWith255AndNoBoxEvenAtTheLastBox) {
    TempDir drive;
    {
        TmuxPane pane(ShellQuote(TAVO_SETUP_PATH), Options(drive));
        ASSERT_TRUE(pane.WaitForText(DriveQuestion)) << pane.Dump();
        pane.SendKeys({"C-c"});
        EXPECT_EQ(pane.WaitForExit(), 255);
        ExpectTerminalGivenBack(pane);
        EXPECT_FALSE(pane.Shows(Complete));
    }
    {
        // At the completion box the installation is done; Ctrl-C there still ends with 255.
        TmuxPane pane(ShellQuote(TAVO_SETUP_PATH), Options(drive));
        InstallInto(pane, "RA", true);
        ASSERT_TRUE(pane.WaitForText(Complete)) << pane.Dump();
        pane.SendKeys({"C-c"});
        EXPECT_EQ(pane.WaitForExit(), 255);
        ExpectTerminalGivenBack(pane);
        EXPECT_TRUE(HostExists(drive / "RA/README.TXT"));
    }
}

// ---- The dialogue's loops --------------------------------------------------------------------

TEST(Dialogue, NoAtCorrectAsksAgainWithTheEarlierChoiceAndABadDriveIsRefused) {
    TempDir c;
    TempDir d;
    ASSERT_EQ(mkdir((d / "GAMES").c_str(), 0755), 0);
    TmuxPane pane(ShellQuote(TAVO_SETUP_PATH), Options(c, {"SFX_DRIVE_D=" + d.path}));
    ASSERT_TRUE(pane.WaitForText(DriveQuestion)) << pane.Dump();
    pane.SendText("q");  // no drive Q:
    ASSERT_TRUE(pane.WaitForText("Invalid drive specified..")) << pane.Dump();
    EXPECT_TRUE(pane.Shows("Press any key to re-enter.."));
    EXPECT_EQ(TextOfRow(pane, 15, 27, 3), "Q:\\");
    EXPECT_EQ(CellAt(pane.Cells(), 15, 28).fg, Yellow);
    pane.SendKeys({"Space"});
    ASSERT_TRUE(pane.WaitForText(DriveQuestion)) << pane.Dump();
    pane.SendText("d");
    ASSERT_TRUE(pane.WaitForText(DirQuestion)) << pane.Dump();
    pane.SendText("games");  // typed in lower case, shown and kept in upper case
    pane.SendKeys({"Enter"});
    ASSERT_TRUE(pane.WaitForText(CorrectQuestion)) << pane.Dump();
    pane.SendKeys({"Tab", "Enter"});  // No
    ASSERT_TRUE(pane.WaitForText(DriveQuestion)) << pane.Dump();
    EXPECT_EQ(TextOfRow(pane, 15, 27, 3), "D:\\");
    EXPECT_EQ(TextOfRow(pane, 16, 27, 5), "GAMES");
    pane.SendKeys({"Enter"});  // the earlier drive
    ASSERT_TRUE(pane.WaitForText(DirQuestion)) << pane.Dump();
    pane.SendKeys({"Enter"});  // the earlier directory
    ASSERT_TRUE(pane.WaitForText(CorrectQuestion)) << pane.Dump();
    pane.SendKeys({"Enter"});
    ASSERT_TRUE(pane.WaitForText(ProceedQuestion)) << pane.Dump();
    pane.SendKeys({"Enter"});
    ASSERT_TRUE(pane.WaitForText(Complete)) << pane.Dump();
    pane.SendKeys({"Enter"});
    EXPECT_EQ(pane.WaitForExit(), 0);
    ExpectTerminalGivenBack(pane);
    for (const std::string& name : ProductFiles)
        EXPECT_TRUE(HostExists(d / ("GAMES/" + name))) << name;
    EXPECT_FALSE(HostExists(c / "RA"));
}

// ---- Damage and failure ----------------------------------------------------------------------

TEST(Damage, ACrcMismatchWarnsWithBothValuesAndTheRunCompletes) {
    TempDir work;
    TempDir drive;
    WriteHostFile(work / "DATA.BIN", "the member's real bytes");
    std::string archive = work / "bad-crc.qv";
    ASSERT_EQ(Sfxpack({"create", "--method", "store", archive, work / "DATA.BIN"}), 0);
    std::string bytes = ReadHostFile(archive);
    const std::uint32_t wrong = 0x12345678;
    for (int i = 0; i < 4; ++i) bytes[14 + i] = static_cast<char>((wrong >> (8 * i)) & 0xFF);
    WriteHostFile(archive, bytes);
    std::string setup = InstallerFromArchive(work, archive, "bad-crc-setup");

    TmuxPane pane(ShellQuote(setup), Options(drive));
    InstallInto(pane, "RA", true);
    ASSERT_TRUE(pane.WaitForText("fails CRC check!")) << pane.Dump();
    EXPECT_TRUE(pane.Shows("WARNING: File C:\\RA\\DATA.BIN"));
    EXPECT_TRUE(pane.Shows("Stored CRC = 12345678h"));
    EXPECT_TRUE(pane.Shows(" Calculated CRC = " + Hex8(Crc32("the member's real bytes"))));
    EXPECT_TRUE(pane.Shows("Press any key to continue installation."));
    pane.SendKeys({"Enter"});
    ASSERT_TRUE(pane.WaitForText(Complete)) << pane.Dump();
    pane.SendKeys({"Enter"});
    EXPECT_EQ(pane.WaitForExit(), 0);
    ExpectTerminalGivenBack(pane);
    EXPECT_EQ(ReadHostFile(drive / "RA/DATA.BIN"), "the member's real bytes");
}

namespace {

// An archive of FIRST.TXT and SECOND.TXT in `work` whose second local header is broken ("QX"
// 03 04), in `archive`; false when it cannot be made.
bool BrokenArchive(const TempDir& work, std::string& archive) {
    WriteHostFile(work / "FIRST.TXT", "installed before the damage");
    WriteHostFile(work / "SECOND.TXT", "never reached");
    archive = work / "broken.qv";
    if (Sfxpack({"create", archive, work / "FIRST.TXT", work / "SECOND.TXT"}) != 0) return false;
    std::string bytes = ReadHostFile(archive);
    bytes[LocalHeaderOffset(bytes, 1) + 1] = 'X';
    WriteHostFile(archive, bytes);
    return true;
}

}  // namespace

TEST(Damage, ABrokenHeaderEndsInItsFatalStopAndKeepsWhatWasInstalled) {
    TempDir work;
    TempDir drive;
    std::string archive;
    ASSERT_TRUE(BrokenArchive(work, archive));
    std::string setup = InstallerFromArchive(work, archive, "broken-setup");

    TmuxPane pane(ShellQuote(setup), Options(drive));
    InstallInto(pane, "RA", true);
    // The line holds the installer's full path, so it may run past the box and wrap.
    ASSERT_TRUE(pane.WaitForText("invalid local file header in")) << pane.Dump();
    EXPECT_TRUE(pane.Shows("...Press Any Key to Exit..."));
    pane.SendKeys({"Enter"});
    EXPECT_EQ(pane.WaitForExit(), 0);
    ExpectTerminalGivenBack(pane);
    EXPECT_FALSE(pane.Shows(Complete));
    EXPECT_EQ(ReadHostFile(drive / "RA/FIRST.TXT"), "installed before the damage");
    EXPECT_FALSE(HostExists(drive / "RA/SECOND.TXT"));
}

// The header box names the installer as it was started (argument zero as typed), not the file
// the name leads to: through a link, the link's own name; through a relative path, that path.
// Where the line fits, the frame stays whole; a longer line runs over the left frame, as the
// box never cuts or wraps a line (its first 80 characters show).
TEST(Damage, TheHeaderBoxNamesTheInstallerAsItWasStarted) {
    TempDir work;
    std::string archive;
    ASSERT_TRUE(BrokenArchive(work, archive));
    ASSERT_EQ(mkdir((work / "installers").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((work / "installers/tavo-2.00").c_str(), 0755), 0);
    std::string setup = InstallerFromArchive(work, archive, "installers/tavo-2.00/setup-long");
    ASSERT_EQ(symlink(setup.c_str(), (work / "setup").c_str()), 0);

    std::string edge;
    for (int i = 0; i < 72; ++i) edge += "\u2500";
    const std::string bottom = " \u2514" + edge + "\u2518 ";
    struct Case {
        std::string typed;  // the command as typed in the pane's working directory
        std::string row20;  // columns 3 to 78 of the box's second text row
    };
    const std::vector<Case> cases = {
        // 47 characters from column 17 on: the frame (columns 4 and 77) stays whole.
        {"./setup", " \u2502" + std::string(12, ' ') +
                        "Missing or invalid local file header in ./setup" + std::string(13, ' ') +
                        "\u2502 "},
        // 73 characters from column 4 on: the left frame gives way to the text.
        {"./installers/tavo-2.00/setup-long",
         " Missing or invalid local file header in ./installers/tavo-2.00/setup-long\u2502 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        TempDir drive;
        TmuxOptions options = Options(drive);
        options.workDir = work.path;
        TmuxPane pane(c.typed, options);
        InstallInto(pane, "RA", true);
        ASSERT_TRUE(pane.WaitForText("...Press Any Key to Exit...")) << pane.Dump();
        EXPECT_EQ(TextOfRow(pane, 20, 3, 76), c.row20) << pane.Dump();
        EXPECT_EQ(TextOfRow(pane, 24, 3, 76), bottom) << pane.Dump();
        EXPECT_FALSE(pane.Shows(work.path)) << pane.Dump();
        pane.SendKeys({"Enter"});
        EXPECT_EQ(pane.WaitForExit(), 0);
    }
}

TEST(Failure, AFileSizeLimitIsADiskWriteError) {
    TempDir work;
    TempDir drive;
    std::string big(300 * 1024, '\0');
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 7919) >> 3);
    WriteHostFile(work / "BIG.DAT", big);
    std::string archive = work / "big.qv";
    ASSERT_EQ(Sfxpack({"create", "--method", "store", archive, work / "BIG.DAT"}), 0);
    std::string setup = InstallerFromArchive(work, archive, "big-setup");

    // 100 blocks are at most 100 KiB, whatever the shell's block size.
    TmuxPane pane("(ulimit -f 100; exec " + ShellQuote(setup) + ")", Options(drive));
    InstallInto(pane, "RA", true);
    ASSERT_TRUE(pane.WaitForText("Installation ERROR!!")) << pane.Dump();
    EXPECT_TRUE(pane.Shows("Disk write error."));
    EXPECT_TRUE(pane.Shows("Press any key to abort.."));
    pane.SendKeys({"Enter"});
    EXPECT_EQ(pane.WaitForExit(), 0);
    ExpectTerminalGivenBack(pane);
    EXPECT_FALSE(pane.Shows(Complete));
}

// ---- Methods beyond stored and shrunk ------------------------------------------------------

TEST(Installation, EveryMethodInstallsByteExactOnTheScreenAndWithTarget) {
    TempDir work;
    const std::string src = work / "src";
    ASSERT_EQ(mkdir(src.c_str(), 0755), 0);
    // Text over many output blocks, noise that no method makes smaller, an empty file.
    std::string text;
    for (int i = 0; text.size() < 400'000; ++i)
        text += "line " + std::to_string(i * 7 % 1000) + "\r\n";
    std::string noise;
    std::uint32_t seed = 7;
    for (int i = 0; i < 70'000; ++i)
        noise += static_cast<char>((seed = seed * 1664525u + 1013904223u) >> 24);
    const std::vector<std::pair<std::string, std::string>> files = {
        {"TEXT.TXT", text}, {"NOISE.BIN", noise}, {"EMPTY.DAT", ""}};
    for (const auto& [name, data] : files) WriteHostFile(src + "/" + name, data);
    for (const char* method : {"auto", "deflate", "xz"}) {
        SCOPED_TRACE(method);
        const std::string setup = work / (std::string("setup-") + method);
        ASSERT_EQ(
            Sfxpack({"build", "-o", setup, "--stub", TAVO_STUB_PATH, "--method", method, src}), 0);
        TempDir drive;
        TmuxPane pane(ShellQuote(setup), Options(drive));
        InstallInto(pane, "RA", true);
        ASSERT_TRUE(pane.WaitForText(Complete)) << pane.Dump();
        pane.SendKeys({"Enter"});
        EXPECT_EQ(pane.WaitForExit(), 0);
        CapturedRun target = RunWithoutTerminal({setup, "--target", work / "target", "--quiet"},
                                                {"PATH=/usr/bin:/bin"});
        EXPECT_EQ(target.status, 0) << target.err;
        for (const auto& [name, data] : files) {
            EXPECT_TRUE(ReadHostFile(drive / ("RA/" + name)) == data) << name;
            EXPECT_TRUE(ReadHostFile(work / ("target/" + name)) == data) << name;
        }
        std::filesystem::remove_all(work / "target");
        std::string listing;
        ASSERT_EQ(Sfxpack({"list", setup}, &listing), 0);
        const std::string text = std::string(method) == "xz" ? "\nLZMA " : "\nDeflate ";
        EXPECT_NE(listing.find(text), std::string::npos) << listing;
    }
}
