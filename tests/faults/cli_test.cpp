// The installer's command line, run as a script runs it: standard input from /dev/null, both
// outputs into pipes, no terminal anywhere. The options and their exit codes on the TAVO
// installer; unattended installations checked with sfxpack verify; the bad-input matrix through
// --check and --target; a full disk, a file size limit and the two stopping signals.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <sstream>
#include <thread>

#include "tests/faults/matrix.h"
#include "tests/faults/session.h"
#include "tests/support/archivebuild.h"
#include "tests/support/hostfile.h"

namespace {

const std::string TavoSetup = TAVO_SETUP_PATH;
const std::vector<std::string> Environment = {"PATH=/usr/bin:/bin", "TZ=UTC"};
const std::string ProductNames = "README.TXT\nLICENSE.TXT\nENGLISH.LNG\nTAVO.CFG\nVERSION.ID\n";

CapturedRun Invoke(const std::string& program, const std::vector<std::string>& arguments) {
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return RunWithoutTerminal(argv, Environment);
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// sfxpack verify of an installer against a directory: empty when every member is there intact.
void ExpectVerified(const std::string& setup, const std::string& dir) {
    CapturedRun v = RunWithoutTerminal({SFXPACK_PATH, "verify", setup, dir}, Environment);
    EXPECT_EQ(v.status, 0) << v.out << v.err;
    EXPECT_EQ(v.out, "");
}

// Every regular file below `dir` with its contents.
std::map<std::string, std::string> FilesWithContents(const std::string& dir) {
    std::map<std::string, std::string> files;
    for (const std::string& name : FilesBelow(dir)) files[name] = ReadHostFile(dir + "/" + name);
    return files;
}

}  // namespace

// Each option on its own, the usage errors, and what each prints where; nothing reads the
// terminal that is not there.
TEST(CommandLine, OptionsAndTheirExitCodes) {
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string out;        // standard output must contain it ("" for: must be empty)
        std::string err;        // standard error must contain it ("" for: must be empty)
        bool exactOut = false;  // standard output must be exactly `out`
    };
    const Case cases[] = {
        {{"--help"}, 0, "Usage: tavo-setup [OPTION]", ""},
        {{"-h"}, 0, "--target DIR", ""},
        {{"--version"}, 0, "TAVO 2.00\nTAVO v2.00  Installation Utility\n", "", true},
        {{"--list", "--names"}, 0, ProductNames, "", true},
        {{"--check"}, 0, "", "", true},
        {{"--bogus"}, 2, "", "tavo-setup: unknown option '--bogus' (see tavo-setup --help)\n"},
        {{"-x"}, 2, "", "unknown option '-x'"},
        {{"--list", "extra"}, 2, "", "unexpected argument 'extra'"},
        {{"extra"}, 2, "", "unexpected argument 'extra'"},
        {{"--target"}, 2, "", "option '--target' needs a directory"},
        {{"--target="}, 2, "", "--target needs a directory"},
        {{"--names"}, 2, "", "--names goes with --list"},
        {{"--quiet"}, 2, "", "--quiet goes with --target"},
        {{"--list", "--check"}, 2, "", "choose one of --list, --check and --target"},
        {{"--"}, 2, "", "no mode given"},
        {{"--lis"}, 0, "README.TXT", ""},  // an unambiguous abbreviation, as GNU allows
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& a : c.arguments) shown += a + " ";
        SCOPED_TRACE(shown);
        CapturedRun r = Invoke(TavoSetup, c.arguments);
        EXPECT_EQ(r.status, c.status) << r.out << r.err;
        if (c.exactOut || c.out.empty()) {
            EXPECT_EQ(r.out, c.out);
        } else {
            EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
        }
        if (c.err.empty()) {
            EXPECT_EQ(r.err, "");
        } else {
            EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
            EXPECT_EQ(Lines(r.err).size(), 1u) << r.err;
        }
    }
    // Every option is in the help.
    CapturedRun help = Invoke(TavoSetup, {"--help"});
    for (const char* option :
         {"--help", "--version", "--list", "--names", "--check", "--target", "--quiet"}) {
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    }
}

// The listing: a header, a line a member with its name as installed, a total.
TEST(CommandLine, ListShowsTheMembersAndATotal) {
    CapturedRun r = Invoke(TavoSetup, {"--list"});
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<std::string> lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 7u) << r.out;
    EXPECT_TRUE(lines[0].starts_with("Method ")) << lines[0];
    EXPECT_TRUE(lines[1].ends_with("  README.TXT")) << lines[1];
    EXPECT_TRUE(lines[6].starts_with("Total ")) << lines[6];
    EXPECT_TRUE(lines[6].ends_with("5 members")) << lines[6];
    // The packer's listing of the same installer is the same code, after the line that names
    // the product.
    CapturedRun pack = RunWithoutTerminal({SFXPACK_PATH, "list", "--long", TavoSetup}, Environment);
    EXPECT_EQ(pack.out, "Product: TAVO 2.00\n" + r.out);
}

// The TAVO product unattended into a directory that does not exist yet, twice (the second time
// over the first, one existing name in other letters), and quietly.
TEST(CommandLine, TargetInstallsTheProduct) {
    TempDir dir;
    std::string target = dir / "opt/tavo";
    CapturedRun r = Invoke(TavoSetup, {"--target", target});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, ProductNames) << "one line a member, not on a terminal";
    ExpectVerified(TavoSetup, target);

    std::filesystem::rename(target + "/README.TXT", target + "/readme.txt");
    CapturedRun quiet = Invoke(TavoSetup, {"--target=" + target, "--quiet"});
    EXPECT_EQ(quiet.status, 0) << quiet.err;
    EXPECT_EQ(quiet.out + quiet.err, "");
    EXPECT_EQ(FilesBelow(target),
              (std::vector<std::string>{"ENGLISH.LNG", "LICENSE.TXT", "TAVO.CFG", "VERSION.ID",
                                        "readme.txt"}));
    ExpectVerified(TavoSetup, target);
}

// An installer sfxpack builds from a generated tree: nested directories, a name with a letter
// beyond ASCII, an empty file, data that shrinks and data that does not.
TEST(CommandLine, TargetInstallsAGeneratedTree) {
    TempDir dir;
    std::string tree = dir / "tree";
    std::filesystem::create_directories(tree + "/docs/deep");
    std::string text;
    for (int i = 0; i < 4000; ++i) text += "line " + std::to_string(i % 97) + " of the guide\n";
    WriteHostFile(tree + "/docs/deep/GUIDE.TXT", text);
    WriteHostFile(tree + "/docs/CAF\xC3\x89.TXT", "caf\xC3\xA9\n");
    WriteHostFile(tree + "/EMPTY.DAT", "");
    std::string noise;
    for (int i = 0; i < 20000; ++i) noise += static_cast<char>((i * 2654435761u) >> 13);
    WriteHostFile(tree + "/NOISE.BIN", noise);
    std::string setup = dir / "setup";
    CapturedRun built = RunWithoutTerminal(
        {SFXPACK_PATH, "build", "-o", setup, "--stub", TAVO_STUB_PATH, tree}, Environment);
    ASSERT_EQ(built.status, 0) << built.err;

    EXPECT_EQ(Invoke(setup, {"--check"}).status, 0);
    std::string target = dir / "out";
    CapturedRun r = Invoke(setup, {"--target", target});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "EMPTY.DAT\nNOISE.BIN\ndocs/CAF\xC3\x89.TXT\ndocs/deep/GUIDE.TXT\n");
    EXPECT_EQ(ReadHostFile(target + "/docs/deep/GUIDE.TXT"), text);
    EXPECT_EQ(ReadHostFile(target + "/docs/CAF\xC3\x89.TXT"), "caf\xC3\xA9\n");
    ExpectVerified(setup, target);
}

// Files of 0755, 0700, 0600, 0644 and 0444 come out of --target with their recorded modes less
// the umask (027 here), --list shows the recorded modes, and verify agrees.
TEST(CommandLine, TargetGivesEachFileItsRecordedModeLessTheUmask) {
    TempDir dir;
    std::string tree = dir / "tree";
    std::filesystem::create_directories(tree);
    const struct {
        const char* name;
        mode_t mode;
        const char* shown;
    } files[] = {{"RUN.SH", 0755, "-rwxr-xr-x"},
                 {"PRIVATE.KEY", 0700, "-rwx------"},
                 {"SECRET.TXT", 0600, "-rw-------"},
                 {"README.TXT", 0644, "-rw-r--r--"},
                 {"FIXED.DAT", 0444, "-r--r--r--"}};
    for (const auto& f : files) {
        WriteHostFile(tree + "/" + f.name, f.name);
        ASSERT_EQ(chmod((tree + "/" + f.name).c_str(), f.mode), 0);
    }
    std::string setup = dir / "setup";
    CapturedRun built = RunWithoutTerminal(
        {SFXPACK_PATH, "build", "-o", setup, "--stub", TAVO_STUB_PATH, tree}, Environment);
    ASSERT_EQ(built.status, 0) << built.err;

    CapturedRun listed = Invoke(setup, {"--list"});
    EXPECT_EQ(listed.status, 0) << listed.err;
    for (const auto& f : files) {
        EXPECT_NE(listed.out.find(std::string(f.shown) + "  " + f.name), std::string::npos)
            << f.name << " in\n"
            << listed.out;
    }
    mode_t before = umask(027);
    std::string target = dir / "out";
    CapturedRun r = Invoke(setup, {"--target", target, "--quiet"});
    ExpectVerified(setup, target);
    umask(before);
    EXPECT_EQ(r.status, 0) << r.err;
    for (const auto& f : files) {
        struct stat st;
        ASSERT_EQ(stat((target + "/" + f.name).c_str(), &st), 0) << f.name;
        EXPECT_EQ(st.st_mode & 07777, f.mode & ~0027u) << f.name;
    }
}

// Every row of the bad-input matrix through --check (which goes on past a damaged member and
// calls a cut archive damaged) and --target (which stops where the dialogue stops, and leaves
// what the dialogue leaves, nothing outside the target).
TEST(CommandLine, TheBadInputMatrixThroughCheckAndTarget) {
    struct Codes {
        int check;
        int target;
    };
    const std::map<std::string, Codes> codes = {
        {"InstallerOfExactlyPayloadOffsetBytes", {3, 0}},
        {"CutInsideTheFirstSignature", {3, 3}},
        {"CutInsideTheFirstHeader", {3, 3}},
        {"CutAfterTheFirstHeader", {3, 3}},
        {"CutInsideTheFirstName", {3, 3}},
        {"CutInsideTheFirstData", {3, 3}},
        {"CutAtTheSecondHeader", {3, 3}},
        {"CutInsideTheSecondHeader", {3, 3}},
        {"CutInsideTheSecondName", {3, 3}},
        {"CutInsideTheSecondData", {3, 3}},
        {"CutAtTheCentralDirectory", {3, 3}},
        {"CutInsideTheCentralDirectory", {0, 0}},
        {"CutInsideTheEndRecord", {0, 0}},
        {"WrongSignatureOfTheSecondMember", {3, 3}},
        {"AZipArchiveInsteadOfOurs", {3, 3}},
        {"NameOf255Bytes", {0, 0}},
        {"NameOf256Bytes", {3, 3}},
        {"ExtraFieldOf255Bytes", {0, 0}},
        {"ExtraFieldOf256Bytes", {3, 3}},
        {"CompressedSizeBeyondTheEnd", {3, 3}},
        {"CompressedSizeWithItsTopBitSet", {3, 3}},
        {"Method8", {1, 1}},
        {"CrcMismatch", {1, 1}},
        {"CodeAbove8191", {1, 3}},
        {"Code256FollowedBy3", {1, 1}},
        {"AChainThatLoops", {1, 3}},
        {"NoMembersBeforeTheCentralDirectory", {0, 0}},
        {"AnEmptyArchive", {3, 3}},
        {"NamesThatTryToLeaveTheDestination", {1, 1}},
    };
    std::vector<MatrixRow> rows = MatrixRows();
    EXPECT_EQ(rows.size(), codes.size()) << "every row has its codes here";
    for (const MatrixRow& row : rows) {
        SCOPED_TRACE(row.name);
        auto expected = codes.find(row.name);
        ASSERT_NE(expected, codes.end());
        TempDir work;
        std::string setup = work / "setup";
        MakeInstaller(setup, row.archive);

        const std::vector<std::string> before = FilesBelow(work.path);
        CapturedRun check = Invoke(setup, {"--check"});
        EXPECT_EQ(check.status, expected->second.check) << check.err;
        EXPECT_EQ(check.out, "");
        EXPECT_EQ(FilesBelow(work.path), before) << "the check wrote a file";
        // One line a fault, each with the engine's text; the boxes the dialogue shows are among
        // them.
        for (const std::string& box : row.boxes) {
            EXPECT_NE(check.err.find(box.substr(0, 20)), std::string::npos) << box << check.err;
        }
        EXPECT_EQ(check.status == 0, check.err.empty()) << check.err;

        std::string target = work / "outside/target";
        CapturedRun install = Invoke(setup, {"--target", target});
        EXPECT_EQ(install.status, expected->second.target) << install.err;
        EXPECT_EQ(FilesWithContents(target), row.files);
        EXPECT_EQ(FilesBelow(work / "outside").size(), row.files.size()) << "written outside";
    }
}

namespace {

std::string BigInstaller(const TempDir& work, std::size_t size) {
    std::string big = Pattern(size);
    std::string setup = work / "setup";
    MakeInstaller(setup,
                  BuildArchive({StoredMember("FIRST.TXT", "first"), StoredMember("BIG.DAT", big),
                                StoredMember("LAST.TXT", "last")}));
    return setup;
}

// The write that fails ends the installation with 4, naming the file and the system's reason;
// what was written before stays, and nothing lands outside the target.
void ExpectWriteFailure(const CapturedRun& r, const std::string& target, const char* reason) {
    EXPECT_EQ(r.status, 4) << r.err;
    EXPECT_NE(r.err.find("setup: cannot write " + target + "/BIG.DAT: " + reason),
              std::string::npos)
        << r.err;
    EXPECT_EQ(ReadHostFile(target + "/FIRST.TXT"), "first");
    EXPECT_FALSE(HostExists(target + "/LAST.TXT"));
}

}  // namespace

TEST(CommandLine, TargetOnAFullDisk) {
    TempDir work;
    TempDir disk;
    SmallDisk small(disk.path);
    if (!small.mounted) GTEST_SKIP() << "a file system cannot be mounted here (not root?)";
    std::string setup = BigInstaller(work, 600 * 1024);
    std::string target = disk / "target";
    CapturedRun r = Invoke(setup, {"--target", target});
    ExpectWriteFailure(r, target, "No space left on device");
    EXPECT_EQ(FilesBelow(disk.path),
              (std::vector<std::string>{"target/BIG.DAT", "target/FIRST.TXT"}));
}

TEST(CommandLine, TargetUnderAFileSizeLimit) {
    TempDir work;
    std::string setup = BigInstaller(work, 300 * 1024);
    std::string target = work / "target";
    CapturedRun r = RunWithoutTerminal(
        {"/bin/sh", "-c", "ulimit -f 100; exec \"$0\" --target \"$1\"", setup, target},
        Environment);
    ExpectWriteFailure(r, target, "File too large");
}

// A target that cannot be made is a write failure too.
TEST(CommandLine, TargetThatIsAFile) {
    TempDir work;
    WriteHostFile(work / "file", "x");
    CapturedRun r = Invoke(TavoSetup, {"--target", work / "file/below"});
    EXPECT_EQ(r.status, 4) << r.err;
    EXPECT_NE(r.err.find("cannot make the directory " + work / "file/below"), std::string::npos)
        << r.err;
}

// A target that is itself a file, or lies below one, is refused with the system's reason, and
// the file is left as it was.
TEST(CommandLine, TargetInTheWayOfAFileSaysWhy) {
    TempDir work;
    WriteHostFile(work / "file", "x");
    for (const std::string& target : {work / "file", work / "file/below/deeper"}) {
        SCOPED_TRACE(target);
        CapturedRun r = Invoke(TavoSetup, {"--target", target});
        EXPECT_EQ(r.status, 4) << r.err;
        EXPECT_NE(r.err.find("cannot make the directory " + target + ": Not a directory"),
                  std::string::npos)
            << r.err;
    }
    EXPECT_EQ(ReadHostFile(work / "file"), "x");
}

// SIGINT and SIGTERM in the middle of a member end the installation with 130 and 143, and
// say which file was being written.
TEST(CommandLine, TargetStopsOnSignals) {
    TempDir work;
    std::string setup = BigInstaller(work, 96u << 20);
    for (int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        std::string target = work / ("target" + std::to_string(signal));
        std::string err = work / "err";
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            std::freopen("/dev/null", "r", stdin);
            std::freopen(err.c_str(), "w", stderr);
            execl(setup.c_str(), setup.c_str(), "--target", target.c_str(), "--quiet", nullptr);
            _exit(127);
        }
        // Once BIG.DAT exists its 96 MiB are on their way.
        for (int i = 0; i < 20000 && !HostExists(target + "/BIG.DAT"); ++i) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        kill(child, signal);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << "ended by the signal itself";
        EXPECT_EQ(WEXITSTATUS(status), signal == SIGINT ? 130 : 143);
        EXPECT_NE(ReadHostFile(err).find("stopped by a signal while writing"), std::string::npos)
            << ReadHostFile(err);
        EXPECT_FALSE(HostExists(target + "/LAST.TXT"));
    }
}

// On a terminal: a line a member, and an overall percentage rewritten in place on one line,
// cleared before each member's line and at the end.
TEST(CommandLine, TargetOnATerminalShowsProgressInPlace) {
    TempDir work;
    std::string setup = BigInstaller(work, 8u << 20);
    std::string target = work / "target";
    TmuxOptions options;
    options.workDir = work.path;
    TmuxPane pane("sleep 0.5; " + Quoted(setup) + " --target " + Quoted(target) + "; echo rc=$?",
                  options);
    ASSERT_TRUE(pane.Started());
    pane.StartRecording();
    ASSERT_TRUE(pane.WaitForText("rc=0")) << pane.Dump();
    pane.StopRecording();
    std::string recorded = pane.Recorded();
    EXPECT_NE(recorded.find("\rsetup:  50%"), std::string::npos) << "no percentage in place";
    EXPECT_NE(recorded.find("\r\033[K"), std::string::npos) << "the line is never cleared";
    std::vector<std::string> text = pane.Text();
    std::vector<std::string> shown;
    for (const std::string& row : text) {
        std::string trimmed = row.substr(0, row.find_last_not_of(' ') + 1);
        if (!trimmed.empty()) shown.push_back(trimmed);
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"FIRST.TXT", "BIG.DAT", "LAST.TXT", "rc=0"}))
        << pane.Dump();
}

// Files and directories the system refuses to make: each named by its host path with the
// system's reason, exit 4; a file refused is passed over and the rest goes on.
TEST(CommandLine, TargetWhereCreationIsRefused) {
    TempDir work;
    OpenToAll(work.path);
    std::string setup = work / "setup";
    MakeInstaller(setup,
                  BuildArchive({StoredMember("A.TXT", "a"), StoredMember("DOCS\\B.TXT", "b")}));
    struct Case {
        const char* what;
        std::vector<std::string> dirs;  // directories made below the target, with their modes
        std::vector<int> modes;
        std::string err;  // the lines on standard error
    };
    const std::string target = work / "target";
    const Case cases[] = {
        {"a read-only target",
         {""},
         {0555},
         "setup: " + target + "/A.TXT: Could not open A.TXT!!: Permission denied\n" +
             "setup: " + target + "/DOCS/B.TXT: Unable to create: C:\\DOCS: Permission denied\n"},
        {"a read-only directory of a member",
         {"", "DOCS"},
         {0755, 0555},
         "A.TXT\nsetup: " + target +
             "/DOCS/B.TXT: Could not open DOCS\\B.TXT!!: " + "Permission denied\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(target);
        for (std::size_t i = 0; i < c.dirs.size(); ++i) {
            std::string dir = target + "/" + c.dirs[i];
            std::filesystem::create_directories(dir);
            ASSERT_EQ(chown(dir.c_str(), NobodyId, NobodyId), 0);
            ASSERT_EQ(chmod(dir.c_str(), static_cast<mode_t>(c.modes[i])), 0);
        }
        CommandResult r =
            RunCommand(AsUnprivileged(Quoted(setup)) + " --target " + ShellQuote(target));
        EXPECT_EQ(r.exitCode, 4);
        EXPECT_EQ(r.errors, c.err);
        for (const std::string& dir : c.dirs) chmod((target + "/" + dir).c_str(), 0755);
    }
}

// A link below the target never sends a write elsewhere, as in the dialogue's destination: a
// linked directory is not followed (the member is refused, exit 4), a linked file is replaced.
TEST(CommandLine, TargetFollowsNoLinkBelowIt) {
    TempDir work;
    std::string setup = work / "setup";
    MakeInstaller(setup,
                  BuildArchive({StoredMember("DOCS\\B.TXT", "b"), StoredMember("C.TXT", "c")}));
    std::string target = work / "target";
    std::string elsewhere = work / "elsewhere";
    std::filesystem::create_directories(target);
    std::filesystem::create_directories(elsewhere);
    std::filesystem::create_directory_symlink(elsewhere, target + "/DOCS");
    WriteHostFile(elsewhere + "/C.TXT", "kept");
    std::filesystem::create_symlink(elsewhere + "/C.TXT", target + "/C.TXT");
    CapturedRun r = Invoke(setup, {"--target", target});
    EXPECT_EQ(r.status, 4) << r.err;
    EXPECT_NE(r.err.find(target + "/DOCS/B.TXT: Could not open DOCS\\B.TXT!!: "), std::string::npos)
        << r.err;
    EXPECT_EQ(FilesBelow(elsewhere), std::vector<std::string>{"C.TXT"});
    EXPECT_EQ(ReadHostFile(elsewhere + "/C.TXT"), "kept");
    // The link that stood in C.TXT's place is replaced by the member's own file.
    EXPECT_FALSE(std::filesystem::is_symlink(target + "/C.TXT"));
    EXPECT_EQ(ReadHostFile(target + "/C.TXT"), "c");
}
