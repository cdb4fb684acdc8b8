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
#include <functional>
#include <map>
#include <regex>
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

// Whether a line on standard error is a fault line of the installer named "setup": the path it
// concerns, one of the kinds of fault, and what follows it.
bool IsFaultLine(const std::string& line) {
    static const std::regex form(
        "setup: .+: (skipped|refused|damaged|cannot create|cannot make its directory|cannot "
        "open)(: .+)?");
    return std::regex_match(line, form);
}

// The archive of the bad-input matrix's row of that name.
std::string MatrixArchive(const std::string& name) {
    for (const MatrixRow& row : MatrixRows()) {
        if (row.name == name) return row.archive;
    }
    ADD_FAILURE() << "no matrix row " << name;
    return "";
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
        {{"--check"}, 0, "tavo-setup: sealed; the seal holds\n", "", true},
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
    EXPECT_EQ(pack.out, "Product: TAVO 2.00\nSeal: sealed; the seal holds\n" + r.out);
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
        const bool sealed = MakeInstaller(setup, row.archive);

        const std::vector<std::string> before = FilesBelow(work.path);
        CapturedRun check = Invoke(setup, {"--check"});
        EXPECT_EQ(check.status, expected->second.check) << check.err;
        // sfxpack seals what it builds (the seal covers the damage it was given, so it holds);
        // an installer put together by hand has no seal and says nothing of one.
        EXPECT_EQ(check.out, sealed ? "setup: sealed; the seal holds\n" : "");
        EXPECT_EQ(FilesBelow(work.path), before) << "the check wrote a file";
        // One line a fault, in plain words: the path, the kind of fault, the details; never the
        // words of the dialogue's boxes.
        for (const std::string& line : Lines(check.err)) EXPECT_TRUE(IsFaultLine(line)) << line;
        for (const std::string& box : row.boxes) {
            EXPECT_EQ(check.err.find(box), std::string::npos) << box << check.err;
        }
        EXPECT_EQ(check.status == 0, check.err.empty()) << check.err;

        std::string target = work / "outside/target";
        CapturedRun install = Invoke(setup, {"--target", target});
        EXPECT_EQ(install.status, expected->second.target) << install.err;
        EXPECT_EQ(FilesWithContents(target), row.files);
        EXPECT_EQ(FilesBelow(work / "outside").size(), row.files.size()) << "written outside";
    }
}

// Each kind of fault --target meets is one line of its own in plain words, with the exit code
// it gives: the member's host path (the installer's own for a fault of the archive), what
// happened, and the system's reason where there is one. A member that what stands in the
// target refuses is 1, as a member refused by its name; a directory the system will not make
// stops the installation with 4.
TEST(CommandLine, EachFaultKindIsOnePlainLineWithItsExitCode) {
    TestMember method8 = StoredMember("OLD.TXT", "old");
    method8.method = 8;
    TestMember badCrc = StoredMember("BAD.TXT", "the member's bytes");
    badCrc.crc = 0x5E6F7A8B;
    char crc[9];
    std::snprintf(crc, sizeof crc, "%08X", ReferenceCrc32("the member's bytes"));
    struct Case {
        const char* kind;
        std::string archive;
        std::function<void(const std::string& target)> prepare;  // what stands in the target
        std::string line;  // after "setup: "; T is the target, S the installer
        int status;
    };
    const auto nothing = [](const std::string&) {};
    const Case cases[] = {
        {"an unknown method", BuildArchive({method8}), nothing,
         "T/OLD.TXT: skipped: unknown compression method 8", 1},
        {"a CRC mismatch", BuildArchive({badCrc}), nothing,
         "T/BAD.TXT: damaged: CRC " + std::string(crc) + ", expected 5E6F7A8B", 1},
        {"damaged data the decoder goes on after", MatrixArchive("Code256FollowedBy3"), nothing,
         "T/SECOND.TXT: damaged: encountered code 256 not followed by 1 or 2", 1},
        {"damaged data that stops the decoder", MatrixArchive("CodeAbove8191"), nothing,
         "T/SECOND.TXT: damaged: invalid code encountered", 3},
        {"a name that leaves the target", BuildArchive({StoredMember("..\\UP.TXT", "up")}), nothing,
         "T/../UP.TXT: refused: the name leaves the destination", 1},
        {"a name with a wildcard", BuildArchive({StoredMember("A?.TXT", "a")}), nothing,
         "T/A?.TXT: refused: the name holds \"?\" or \"*\"", 1},
        {"a name ending in a dot", BuildArchive({StoredMember("SUB\\.", "dot")}), nothing,
         "T/SUB/.: refused: the name ends in an empty component or one of dots", 1},
        {"a name ending in a separator", BuildArchive({StoredMember("SUB\\", "sub")}), nothing,
         "T/SUB/: refused: the name ends in an empty component or one of dots", 1},
        {"a directory of the member's name", BuildArchive({StoredMember("X", "x")}),
         [](const std::string& t) { std::filesystem::create_directories(t + "/X"); },
         "T/X: cannot create: Is a directory", 1},
        {"a link on the member's way", BuildArchive({StoredMember("DOCS\\B.TXT", "b")}),
         [](const std::string& t) {
             std::filesystem::create_directories(t + "/../elsewhere");
             std::filesystem::create_directory_symlink(t + "/../elsewhere", t + "/DOCS");
         },
         "T/DOCS/B.TXT: refused: a symbolic link is on its way", 1},
        {"a file where a directory goes", BuildArchive({StoredMember("SUB\\A.TXT", "a")}),
         [](const std::string& t) {
             std::filesystem::create_directories(t);
             WriteHostFile(t + "/SUB", "in the way");
         },
         "T/SUB/A.TXT: cannot make its directory: File exists", 4},
        {"a damaged header", MatrixArchive("WrongSignatureOfTheSecondMember"), nothing,
         "S: damaged: missing or invalid local file header", 3},
        {"an archive cut short", MatrixArchive("CutAtTheCentralDirectory"), nothing,
         "S: damaged: missing or invalid local file header", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        TempDir work;
        const std::string setup = work / "setup";
        const std::string target = work / "target";
        MakeInstaller(setup, c.archive);
        c.prepare(target);
        CapturedRun r = Invoke(setup, {"--target", target, "--quiet"});
        std::string line = c.line;
        line.replace(0, 1, line[0] == 'T' ? target : setup);
        EXPECT_EQ(r.err, "setup: " + line + "\n");
        EXPECT_EQ(r.status, c.status);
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
// what was written before stays, the file cut short never takes its name, and nothing else is
// left in the target.
void ExpectWriteFailure(const CapturedRun& r, const std::string& target, const char* reason) {
    EXPECT_EQ(r.status, 4) << r.err;
    EXPECT_NE(r.err.find("setup: cannot write " + target + "/BIG.DAT: " + reason),
              std::string::npos)
        << r.err;
    EXPECT_EQ(ReadHostFile(target + "/FIRST.TXT"), "first");
    EXPECT_EQ(EntriesBelow(target), std::vector<std::string>{"FIRST.TXT"});
}

}  // namespace

TEST(CommandLine, TargetOnAFullDisk) {
    TempDir work;
    TempDir disk;
    SmallDisk small(disk.path);
    if (!small.mounted) GTEST_SKIP() << "a file system cannot be mounted here (not root?)";
    std::string setup = BigInstaller(work, 600 * 1024);
    std::string target = disk / "target";
    // Past the estimate, which would refuse the target before writing.
    CapturedRun r = Invoke(setup, {"--target", target, "--no-space-check"});
    ExpectWriteFailure(r, target, "No space left on device");
    EXPECT_EQ(FilesBelow(disk.path), std::vector<std::string>{"target/FIRST.TXT"});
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
// say which file was being written; that file never takes its name.
TEST(CommandLine, TargetStopsOnSignals) {
    TempDir work;
    std::string setup = BigInstaller(work, 96u << 20);
    for (int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        std::string target = work / ("target" + std::to_string(signal));
        std::string err = work / "err";
        pid_t child = StartInstaller(setup, {"--target", target, "--quiet"}, err);
        ASSERT_GE(child, 0);
        // Once FIRST.TXT has its name, BIG.DAT's 96 MiB are on their way (BIG.DAT itself takes
        // its name only when they are all written).
        for (int i = 0; i < 20000 && !HostExists(target + "/FIRST.TXT"); ++i) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        kill(child, signal);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << "ended by the signal itself";
        EXPECT_EQ(WEXITSTATUS(status), signal == SIGINT ? 130 : 143);
        EXPECT_NE(ReadHostFile(err).find("stopped by a signal while writing"), std::string::npos)
            << ReadHostFile(err);
        EXPECT_EQ(EntriesBelow(target), std::vector<std::string>{"FIRST.TXT"})
            << "BIG.DAT cut short, or its temporary file, left behind";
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
// system's reason, exit 4; a file refused is passed over and the rest goes on. A read-only file
// of a member's name in a writable directory is no refusal: it is replaced, exit 0.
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
        int status;
        std::string readOnlyFile = "";   // a file made read-only below the target first
        std::string readOnlyAfter = "";  // what that file holds afterwards
    };
    const std::string target = work / "target";
    const Case cases[] = {
        {"a read-only target",
         {""},
         {0555},
         "setup: " + target + "/A.TXT: cannot create: Permission denied\n" + "setup: " + target +
             "/DOCS/B.TXT: cannot make its directory: Permission denied\n",
         4},
        {"a read-only directory of a member",
         {"", "DOCS"},
         {0755, 0555},
         "A.TXT\nsetup: " + target + "/DOCS/B.TXT: cannot create: Permission denied\n",
         4},
        // The directory's write permission is what protects its files: a read-only file of a
        // member's name is replaced whole, as unzip and tar replace it.
        {"a read-only file of a member's name",
         {""},
         {0755},
         "A.TXT\nDOCS/B.TXT\n",
         0,
         "A.TXT",
         "a"},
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
        if (!c.readOnlyFile.empty()) {
            const std::string file = target + "/" + c.readOnlyFile;
            WriteHostFile(file, "kept");
            ASSERT_EQ(chown(file.c_str(), NobodyId, NobodyId), 0);
            ASSERT_EQ(chmod(file.c_str(), 0444), 0);
        }
        CommandResult r =
            RunCommand(AsUnprivileged(Quoted(setup)) + " --target " + ShellQuote(target));
        EXPECT_EQ(r.exitCode, c.status);
        EXPECT_EQ(r.errors, c.err);
        if (!c.readOnlyFile.empty()) {
            EXPECT_EQ(ReadHostFile(target + "/" + c.readOnlyFile), c.readOnlyAfter);
        }
        for (const std::string& dir : c.dirs) chmod((target + "/" + dir).c_str(), 0755);
    }
}

// A link below the target never sends a write elsewhere, as in the dialogue's destination: a
// linked directory is not followed (the member is refused, exit 1), a linked file is replaced.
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
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find(target + "/DOCS/B.TXT: refused: a symbolic link is on its way\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(FilesBelow(elsewhere), std::vector<std::string>{"C.TXT"});
    EXPECT_EQ(ReadHostFile(elsewhere + "/C.TXT"), "kept");
    // The link that stood in C.TXT's place is replaced by the member's own file.
    EXPECT_FALSE(std::filesystem::is_symlink(target + "/C.TXT"));
    EXPECT_EQ(ReadHostFile(target + "/C.TXT"), "c");
}
