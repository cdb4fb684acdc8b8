// Hostile input and bad luck against the installer's command line and sfxpack, each run as a
// script runs them (no terminal): names that would steer the terminal or hide their own text,
// through every message that can carry one; names with a NUL; sizes the archive cannot hold;
// sfxpack stopped by signals and given outputs that are no file; verify over links.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "decode/methods.h"
#include "platform/codepage.h"
#include "platform/exitcodes.h"
#include "tests/faults/session.h"
#include "tests/support/archivebuild.h"
#include "tests/support/codestream.h"
#include "tests/support/hostfile.h"
#include "tests/support/methodbuild.h"

namespace {

const std::vector<std::string> Environment = {"PATH=/usr/bin:/bin", "TZ=UTC"};

// A member name that sets the terminal's title if printed raw, with a code that is a C1
// control in Latin-1; and the glyphs every line must show for it.
const std::string HostileMember = "\x1b]0;pwned\aBIG\x9b.BIN";
const std::string HostileMemberShown = "\u2190]0;pwned\u2022BIG\u00A2.BIN";
// A host name with an escape, a bell, a right-to-left override and a byte that is no UTF-8;
// and what every line shows for it.
const std::string HostileHost = "\x1b]0;pwned\a\xE2\x80\xAEtxt\xFF";
const std::string HostileHostShown = "\\x1b]0;pwned\\x07\\u202etxt\\xff";

CapturedRun Invoke(const std::vector<std::string>& argv) {
    return RunWithoutTerminal(argv, Environment);
}

// Whether every byte of a program's output can go to a terminal as it is: valid UTF-8 with no
// control character but the line end, and no mark that turns the writing direction.
bool SafeOnATerminal(const std::string& text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        long ch = DecodeUtf8(text, pos);
        if (ch == '\n') continue;
        if (ch < 0x20 || ch == 0x7F || (ch >= 0x80 && ch <= 0x9F)) return false;
        if ((ch >= 0x202A && ch <= 0x202E) || (ch >= 0x2066 && ch <= 0x2069)) return false;
    }
    return true;
}

// The output of one message: safe on a terminal, and holding the name as shown.
void ExpectShown(const std::string& output, const std::string& fragment) {
    EXPECT_TRUE(SafeOnATerminal(output)) << output;
    EXPECT_NE(output.find(fragment), std::string::npos) << "no \"" << fragment << "\" in\n"
                                                        << output;
}

// The member with the hostile name, holding `data`.
TestMember Hostile(const std::string& data) {
    return StoredMember(HostileMember, data);
}

// The installer's command line started on `setup` and stopped by SIGTERM once `file` exists.
CapturedRun StoppedWhileWriting(const std::string& setup, const std::vector<std::string>& args,
                                const std::string& file, const std::string& errPath) {
    pid_t child = StartInstaller(setup, args, errPath);
    // The member's data goes to an unnamed file in its directory until it is complete: the
    // signal is sent once the process holds a file there open with data in it.
    const std::string dir = file.substr(0, file.rfind('/') + 1);
    auto writing = [&] {
        for (const OpenFile& open : OpenFiles(child)) {
            if (open.path.starts_with(dir) && open.position > 0) return true;
        }
        return false;
    };
    for (int i = 0; i < 20000 && !writing() && !HostExists(file); ++i) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    kill(child, SIGTERM);
    int status = 0;
    waitpid(child, &status, 0);
    CapturedRun r;
    r.status = ShellStatus(status);
    r.err = ReadHostFile(errPath);
    return r;
}

}  // namespace

// One hostile member name through every line the installer's command line and sfxpack print
// about a member: each shows the name's glyphs and sends nothing raw.
TEST(HostileNames, AMemberNameThroughEveryMessage) {
    TempDir work;
    const std::string sound = work / "sound";
    MakeInstaller(sound, BuildArchive({Hostile("data")}));
    TestMember badCrc = Hostile("data");
    badCrc.crc = 1;
    const std::string crc = work / "crc";
    MakeInstaller(crc, BuildArchive({badCrc}));
    TestMember method = Hostile("data");
    method.method = 8;
    const std::string unknown = work / "unknown";
    MakeInstaller(unknown, BuildArchive({method}));
    const std::string refused = work / "refused";
    MakeInstaller(refused, BuildArchive({StoredMember("..\\" + HostileMember, "x")}));
    const std::string big = work / "big";
    MakeInstaller(big, BuildArchive({Hostile(Pattern(64u << 20))}));
    const std::string target = work / "t";
    const std::string installed = target + "/" + HostileMemberShown;

    struct Case {
        const char* what;
        std::function<CapturedRun()> run;
        int status;
        bool onStderr;
        std::string fragment;
    };
    const Case cases[] = {
        {"--list",
         [&] {
             return Invoke({sound, "--list"});
         },
         0, false, "  " + HostileMemberShown},
        {"--list --names",
         [&] {
             return Invoke({sound, "--list", "--names"});
         },
         0, false, HostileMemberShown + "\n"},
        {"--target's member line",
         [&] {
             return Invoke({sound, "--target", target});
         },
         0, true, HostileMemberShown + "\n"},
        {"--check's CRC warning",
         [&] {
             return Invoke({crc, "--check"});
         },
         1, true, HostileMemberShown + ": damaged: CRC "},
        {"--target's CRC warning",
         [&] {
             return Invoke({crc, "--target", target + "2"});
         },
         1, true, target + "2/" + HostileMemberShown + ": damaged: CRC "},
        {"an unknown method",
         [&] {
             return Invoke({unknown, "--check"});
         },
         1, true, HostileMemberShown + ": skipped: unknown compression method 8"},
        {"a refused name",
         [&] {
             return Invoke({refused, "--target", target + "3"});
         },
         1, true, "/../" + HostileMemberShown + ": refused: the name leaves the destination"},
        {"a write refused",
         [&] {
             return Invoke(
                 {"/bin/sh", "-c", "ulimit -f 64; exec \"$0\" --target \"$1\"", big, target + "4"});
         },
         4, true, "cannot write " + target + "4/" + HostileMemberShown + ": File too large"},
        {"a signal while writing",
         [&] {
             return StoppedWhileWriting(big, {"--target", target + "5", "--quiet"},
                                        target + "5/" + HostileMemberShown, work / "err");
         },
         143, true, "stopped by a signal while writing " + target + "5/" + HostileMemberShown},
        {"sfxpack list",
         [&] {
             return Invoke({SFXPACK_PATH, "list", sound});
         },
         0, false, HostileMemberShown},
        {"sfxpack test",
         [&] {
             return Invoke({SFXPACK_PATH, "test", crc});
         },
         1, false, "FAILED  " + HostileMemberShown},
        {"sfxpack verify",
         [&] {
             return Invoke({SFXPACK_PATH, "verify", sound, work.path});
         },
         1, false, HostileMemberShown + ": missing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CapturedRun r = c.run();
        EXPECT_EQ(r.status, c.status) << r.err;
        ExpectShown(c.onStderr ? r.err : r.out, c.fragment);
        EXPECT_TRUE(SafeOnATerminal(r.out + r.err)) << r.out << r.err;
    }
    EXPECT_EQ(ReadHostFile(installed), "data");
}

// One hostile host name through every line that names a host path: sfxpack's notes and
// refusals while gathering, and the installer's target directory.
TEST(HostileNames, AHostNameThroughEveryMessage) {
    TempDir work;
    const std::string tree = work / "tree";
    std::filesystem::create_directories(tree);
    WriteHostFile(tree + "/OK.TXT", "ok");
    const std::string shownTree = tree + "/" + HostileHostShown;
    auto build = [&](const std::vector<std::string>& inputs) {
        std::vector<std::string> argv = {SFXPACK_PATH, "build",  "-o",
                                         work / "out", "--stub", TAVO_STUB_PATH};
        argv.insert(argv.end(), inputs.begin(), inputs.end());
        return Invoke(argv);
    };
    const std::string hostile = tree + "/" + HostileHost;
    const std::string sound = work / "sound";
    TestMember badCrc = StoredMember("A.TXT", "a");
    badCrc.crc = 1;
    MakeInstaller(sound, BuildArchive({badCrc}));
    WriteHostFile(work / "file", "x");

    struct Case {
        const char* what;
        std::function<void()> prepare;
        std::function<CapturedRun()> run;
        int status;
        std::string fragment;
    };
    const Case cases[] = {
        {"a link to nothing", [&] { symlink("/nonexistent", hostile.c_str()); },
         [&] { return build({tree}); }, 0, "skipping " + shownTree + ": a link to nothing"},
        {"a link to a directory", [&] { symlink(work.path.c_str(), hostile.c_str()); },
         [&] { return build({tree}); }, 0, "skipping " + shownTree + ": a link to a directory"},
        {"a link to a file", [&] { symlink((tree + "/OK.TXT").c_str(), hostile.c_str()); },
         [&] { return build({tree}); }, 2, "packing the file that " + shownTree + " points to"},
        {"a name beyond code page 437", [&] { WriteHostFile(hostile, "h"); },
         [&] { return build({tree}); }, 2,
         shownTree + ": the name " + HostileHostShown + " cannot be written in code page 437"},
        {"two inputs of one member name",
         [&] {
             std::filesystem::create_directories(hostile);
             WriteHostFile(hostile + "/ok.txt", "h");
         },
         [&] {
             return build({tree + "/OK.TXT", hostile + "/ok.txt"});
         },
         2, tree + "/OK.TXT and " + shownTree + "/ok.txt would both be the member ok.txt"},
        {"an input that is not there", [] {}, [&] { return build({hostile + "/NONE"}); }, 2,
         "cannot read " + shownTree + "/NONE"},
        {"a target directory that cannot be made", [] {},
         [&] {
             return Invoke({sound, "--target", work / "file/" + HostileHost});
         },
         4, "cannot make the directory " + work.path + "/file/" + HostileHostShown},
        {"a target in a member's message", [] {},
         [&] {
             return Invoke({sound, "--target", work / HostileHost});
         },
         1, work.path + "/" + HostileHostShown + "/A.TXT: damaged: CRC"},
        {"an unknown option", [] {},
         [&] {
             return Invoke({sound, "--" + HostileHost});
         },
         2, "unknown option '--" + HostileHostShown + "'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(hostile);
        c.prepare();
        CapturedRun r = c.run();
        EXPECT_EQ(r.status, c.status) << r.err;
        ExpectShown(r.err, c.fragment);
        EXPECT_TRUE(SafeOnATerminal(r.out)) << r.out;
    }
}

// Names with a NUL: refused by every mode as the installer refuses a name it cannot place (a
// member fault, exit 1), every line showing the whole name; nothing is written.
TEST(HostileNames, NamesWithANulAreRefusedAndShownWhole) {
    struct Case {
        std::string name;
        std::string shown;  // as a host path
        std::string dos;    // in the engine's own lines
    };
    const Case cases[] = {
        {std::string("README.TXT\0..\\..\\EVIL", 21), "README.TXT\\x00../../EVIL",
         "README.TXT\\x00..\\..\\EVIL"},
        {std::string("A\0B.TXT", 7), "A\\x00B.TXT", "A\\x00B.TXT"},
        {std::string("\0", 1), "\\x00", "\\x00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        TempDir work;
        const std::string setup = work / "setup";
        MakeInstaller(setup, BuildArchive({StoredMember(c.name, "evil")}));
        CapturedRun listed = Invoke({setup, "--list", "--names"});
        EXPECT_EQ(listed.status, 0) << listed.err;
        EXPECT_EQ(listed.out, c.shown + "\n");
        CapturedRun checked = Invoke({setup, "--check"});
        EXPECT_EQ(checked.status, 1) << checked.err;
        const std::string target = work / "t";
        CapturedRun installed = Invoke({setup, "--target", target});
        EXPECT_EQ(installed.status, 1) << installed.err;
        EXPECT_EQ(installed.err,
                  "setup: " + target + "/" + c.shown + ": refused: the name holds a NUL byte\n");
        EXPECT_TRUE(FilesBelow(target).empty());
        CapturedRun tested = Invoke({SFXPACK_PATH, "test", setup});
        EXPECT_EQ(tested.status, 1) << tested.err;
        EXPECT_NE(tested.out.find("FAILED  " + c.shown + "\n"), std::string::npos) << tested.out;
        CapturedRun verified = Invoke({SFXPACK_PATH, "verify", setup, target});
        EXPECT_EQ(verified.out, c.dos + ": refused by the installer\n");
    }
}

// Sizes the archive cannot hold. Packed data past the end of the file is the cut archive, in
// every mode, with nothing of the member written; a declared size the data does not give is a
// fault of the check and of sfxpack test.
TEST(HostileSizes, PackedAndDeclaredSizesPastTheData) {
    struct Case {
        const char* what;
        TestMember member;
        int check;            // --check's exit status
        int target;           // --target's
        std::string message;  // in --check's and sfxpack test's standard error
        bool bare = false;    // no central directory behind the members: the file ends there
    };
    auto with = [](TestMember m, auto change) {
        change(m);
        return m;
    };
    const TestMember ten = StoredMember("TEN.TXT", "0123456789");
    const TestMember shrunk = ShrunkMember("AB.TXT", PackCodes9({65, 66, 257, 259}), "ABABABA");
    const std::string cut = "damaged: the archive ends inside TEN.TXT";
    const Case cases[] = {
        {"2 GiB of packed data claimed",
         with(ten, [](TestMember& m) { m.compressedSize = 0x7FFFFFF0u; }), 3, 3, cut},
        {"one packed byte past the end", with(ten, [](TestMember& m) { m.compressedSize = 11; }), 3,
         3, cut, true},
        {"4 GiB declared over 10 bytes",
         with(ten, [](TestMember& m) { m.uncompressedSize = 0xFFFFFFFFu; }), 1, 0,
         "TEN.TXT: damaged: its data gives 10 bytes, its header declares 4294967295"},
        {"one byte fewer declared", with(ten, [](TestMember& m) { m.uncompressedSize = 9; }), 1, 0,
         "TEN.TXT: damaged: its data gives 10 bytes, its header declares 9"},
        {"a shrunk member declared empty",
         with(shrunk, [](TestMember& m) { m.uncompressedSize = 0; }), 1, 0,
         "AB.TXT: damaged: its data gives 7 bytes, its header declares 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir work;
        const std::string setup = work / "setup";
        const std::vector<TestMember> members = {StoredMember("FIRST.TXT", "first"), c.member};
        MakeInstaller(setup, c.bare ? LocalRecords(members) : BuildArchive(members));
        CapturedRun checked = Invoke({setup, "--check"});
        EXPECT_EQ(checked.status, c.check) << checked.err;
        EXPECT_NE(checked.err.find(c.message), std::string::npos) << checked.err;
        const std::string target = work / "t";
        CapturedRun installed = Invoke({setup, "--target", target, "--quiet"});
        EXPECT_EQ(installed.status, c.target) << installed.err;
        const std::string name = c.member.name;
        if (c.target == 3) {
            EXPECT_NE(installed.err.find(setup + ": " + cut), std::string::npos) << installed.err;
            EXPECT_EQ(FilesBelow(target), std::vector<std::string>{"FIRST.TXT"});
        } else {
            EXPECT_EQ(ReadHostFile(target + "/" + name), c.member.expanded.value_or(c.member.data));
        }
        CapturedRun tested = Invoke({SFXPACK_PATH, "test", setup});
        EXPECT_EQ(tested.status, 1) << tested.out << tested.err;
        EXPECT_NE(tested.err.find(c.message), std::string::npos) << tested.err;
    }
}

namespace {

// The hidden file sfxpack writes an output into beside `dir`'s SETUP, once there is one.
std::string HiddenOutput(const std::string& dir) {
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const std::string name = entry.path().filename();
        if (name.starts_with(".SETUP.sfxpack-")) return entry.path();
    }
    return "";
}

}  // namespace

// Every signal whose default action ends sfxpack, caught while it writes an installer: the
// process ends by that signal, and neither the hidden file nor the installer is left. The
// process is held (SIGSTOP) once the hidden file shows, so the signal always comes mid-write.
TEST(HostileSignals, SfxpackLeavesNoHiddenFileOnAnyEndingSignal) {
    TempDir work;
    WriteHostFile(work / "BIG.BIN", Pattern(48u << 20));
    const int signals[] = {SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU, SIGVTALRM,
                           SIGPROF, SIGINT,  SIGTERM, SIGHUP,  SIGQUIT, SIGRTMIN};
    for (int signal : signals) {
        SCOPED_TRACE(strsignal(signal));
        const std::string out = work / std::to_string(signal);
        std::filesystem::create_directory(out);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            std::freopen("/dev/null", "r", stdin);
            std::freopen("/dev/null", "w", stderr);
            execl(SFXPACK_PATH, SFXPACK_PATH, "build", "-q", "-o", (out + "/SETUP").c_str(),
                  "--stub", TAVO_STUB_PATH, "--method", "store", (work / "BIG.BIN").c_str(),
                  nullptr);
            _exit(127);
        }
        for (int i = 0; i < 50000 && HiddenOutput(out).empty(); ++i) {
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        kill(child, SIGSTOP);
        const bool caught = !HiddenOutput(out).empty();
        kill(child, signal);
        kill(child, SIGCONT);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(caught) << "the signal came after the write";
        ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status);
        EXPECT_EQ(WTERMSIG(status), signal);
        EXPECT_TRUE(std::filesystem::is_empty(out)) << HiddenOutput(out);
    }
}

// An installer goes only to a regular file of a name: a device, a FIFO, standard output by
// any name, or a descriptor's link is refused before anything is written.
TEST(HostileSignals, SfxpackBuildRefusesAnOutputThatIsNoNamedFile) {
    TempDir work;
    WriteHostFile(work / "A.TXT", "a");
    ASSERT_EQ(mkfifo((work / "fifo").c_str(), 0600), 0);
    const std::string build = ShellQuote(SFXPACK_PATH) + " build --stub " +
                              ShellQuote(TAVO_STUB_PATH) + " " + ShellQuote(work / "A.TXT") +
                              " -o ";
    const std::string file = work / "FILE";
    struct Case {
        std::string output;    // the -o argument
        std::string redirect;  // the shell's redirection of standard output
        std::string message;
    };
    const std::string descriptor = ", which stands for an open descriptor; name a file with -o";
    const std::string notRegular = ", which is not a regular file; name a file with -o";
    const Case cases[] = {
        {"/dev/stdout", " > " + ShellQuote(file), "/dev/stdout" + descriptor},
        {"/dev/fd/1", " > " + ShellQuote(file), "/dev/fd/1" + descriptor},
        {"/proc/self/fd/1", " > " + ShellQuote(file), "/proc/self/fd/1" + descriptor},
        {"/dev/null", "", "/dev/null" + notRegular},
        {work / "fifo", "", work / "fifo" + notRegular},
        {"-", "", "standard output; name a file with -o"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output + c.redirect);
        WriteHostFile(file, "");
        CommandResult r = RunCommand(build + ShellQuote(c.output) + c.redirect);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_TRUE(r.errors.starts_with("sfxpack: an installer cannot go to ")) << r.errors;
        EXPECT_NE(r.errors.find(c.message + "\n"), std::string::npos) << r.errors;
        EXPECT_EQ(ReadHostFile(file), "");
    }
}

// sfxpack verify walks DIR as the installer does: a member reached through a linked directory,
// or a link in a member's place, is reported, however intact the file it leads to.
TEST(HostileLinks, VerifyFollowsNoLinkBelowTheDirectory) {
    TempDir work;
    const std::string setup = work / "setup";
    MakeInstaller(setup, BuildArchive({StoredMember("A.TXT", "a"), StoredMember("SUB\\B.TXT", "b"),
                                       StoredMember("C.TXT", "c")}));
    const std::string elsewhere = work / "elsewhere";
    std::filesystem::create_directories(elsewhere + "/SUB");
    WriteHostFile(elsewhere + "/A.TXT", "a");
    WriteHostFile(elsewhere + "/SUB/B.TXT", "b");
    const std::string installed = work / "installed";
    ASSERT_EQ(Invoke({setup, "--target", installed, "--quiet"}).status, 0);
    ASSERT_EQ(Invoke({SFXPACK_PATH, "verify", setup, installed}).status, 0);

    // The same files, but two of them reached through links out of the directory.
    std::filesystem::remove(installed + "/A.TXT");
    std::filesystem::remove_all(installed + "/SUB");
    // Each file as the installer stamps it, so only the links differ.
    for (const char* name : {"/A.TXT", "/SUB/B.TXT"}) {
        std::filesystem::last_write_time(elsewhere + name,
                                         std::filesystem::last_write_time(installed + "/C.TXT"));
    }
    std::filesystem::create_symlink(elsewhere + "/A.TXT", installed + "/A.TXT");
    std::filesystem::create_directory_symlink(elsewhere + "/SUB", installed + "/SUB");
    CapturedRun linked = Invoke({SFXPACK_PATH, "verify", setup, installed});
    EXPECT_EQ(linked.status, 1) << linked.err;
    EXPECT_EQ(linked.out,
              "A.TXT: a symbolic link, not the file\n"
              "SUB\\B.TXT: reached through a symbolic link, which the installer refuses\n");

    // The directory itself may be a link: the user's own choice, followed as the installer
    // follows it.
    std::filesystem::remove(installed + "/A.TXT");
    std::filesystem::remove(installed + "/SUB");
    ASSERT_EQ(Invoke({setup, "--target", installed, "--quiet"}).status, 0);
    std::filesystem::create_directory_symlink(installed, work / "link");
    CapturedRun through = Invoke({SFXPACK_PATH, "verify", setup, work / "link"});
    EXPECT_EQ(through.status, 0) << through.out << through.err;
}

// Terminfo entries compiled with tic that say more than any screen: a screen of 32767 or two
// thousand million lines and columns, a cursor motion of sixteen fields of a thousand digits.
// Each is refused as a damaged entry at once (exit 1, the reason on stderr), where it used to
// take minutes and a gigabyte, or send megabytes a frame; an entry at the bounds (a capability
// whose expansion can reach 412 bytes, one the installer never sends, since a cursor motion that
// wide is no escape a terminal reads) still works.
TEST(HostileTerminfo, EntriesBeyondAnyScreenAreRefusedAsDamaged) {
    TempDir terminfo;
    std::string wide = "%p1%1000d";
    std::string cup;
    for (int i = 0; i < 16; ++i) cup += wide;
    WriteHostFile(terminfo / "hostile.src",
                  "tavo-huge|lines and columns of no screen,\n"
                  "\tlines#32767, cols#32767, clear@, use=xterm-mono,\n"
                  "tavo-vast|lines of two thousand million,\n"
                  "\tlines#2000000000, cols#2000000000, use=xterm-mono,\n"
                  "tavo-wide|a cursor motion of 16000 digits,\n"
                  "\tcup=" +
                      cup +
                      ", use=xterm-mono,\n"
                      "tavo-bounds|at the bounds,\n"
                      "\tlines#25, cols#1000, Xwide=\\E[%p1%400dq, use=xterm-mono,\n");
    CapturedRun compiled =
        RunWithoutTerminal({"/usr/bin/tic", "-x", "-o", terminfo.path, terminfo / "hostile.src"},
                           {"PATH=/usr/bin:/bin"});
    ASSERT_EQ(compiled.status, 0) << compiled.err;
    TempDir work;
    const std::string setup = work / "setup";
    MakeInstaller(setup, BuildArchive({StoredMember("A.TXT", "a")}));
    for (const char* term : {"tavo-huge", "tavo-vast", "tavo-wide"}) {
        SCOPED_TRACE(term);
        TmuxOptions options;
        options.term = term;
        options.env = {"TERMINFO=" + terminfo.path, "SFX_DRIVE_C=" + work.path};
        TmuxPane pane(Quoted(setup) + " 2>&1; echo rc=$?", options);
        ASSERT_TRUE(pane.Started());
        ASSERT_TRUE(pane.WaitForText("rc=1", 5000)) << pane.Dump();
        EXPECT_TRUE(pane.WaitForText(std::string("\"") + term + "\" (TERM) has no terminfo entry"))
            << pane.Dump();
    }
    TmuxOptions options;
    options.term = "tavo-bounds";
    options.env = {"TERMINFO=" + terminfo.path, "SFX_DRIVE_C=" + work.path};
    TmuxPane pane(Quoted(setup), options);
    ASSERT_TRUE(pane.Started());
    EXPECT_TRUE(pane.WaitForText(DriveQuestion)) << pane.Dump();
}

namespace {

// An installer of 2,000 small stored members in 20 directories, for the memory tests (which a
// sanitizer build leaves out).
[[maybe_unused]] void MakeManyMemberInstaller(const std::string& setup) {
    std::vector<TestMember> members;
    for (int i = 0; i < 2000; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "D%02d\\M%04d.TXT", i / 100, i);
        members.push_back(StoredMember(name, name));
    }
    MakeInstaller(setup, BuildArchive(members));
}

}  // namespace

// Memory that runs out under --target is named as such, with its own exit status, never as a
// read or write that failed. What the installer needs depends on the build, so the limit is
// lowered step by step from one that leaves room enough: the first run that does not complete
// must say so (below that, the C library's own start-up fails before any of our code runs).
// Since nothing the pass holds grows with the member count, that run is most often one whose
// I/O buffers do not fit, which says so in its own words. A sanitizer build reserves more
// address space than any limit here leaves, so only the ordinary build is tried.
TEST(HostileMemory, RunningOutIsNamedOnTheCommandLine) {
#if TAVO_STUB_RELEASE
    TempDir work;
    const std::string setup = work / "setup";
    MakeManyMemberInstaller(setup);
    bool ranOut = false;
    for (int limit = 8000; limit >= 1000 && !ranOut; limit -= 100) {
        SCOPED_TRACE("ulimit -v " + std::to_string(limit));
        std::filesystem::remove_all(work / "t");
        CapturedRun r =
            Invoke({"/bin/sh", "-c",
                    "ulimit -v " + std::to_string(limit) + "; exec \"$0\" --target \"$1\" --quiet",
                    setup, work / "t"});
        if (r.status == 0) continue;
        ranOut = true;
        EXPECT_EQ(r.status, ExitNoMemory) << r.err;
        EXPECT_TRUE(r.err.find("setup: not enough memory\n") != std::string::npos ||
                    r.err.find("setup: not enough memory for the I/O buffers\n") !=
                        std::string::npos)
            << r.err;
        EXPECT_EQ(r.err.find("Input/output error"), std::string::npos) << r.err;
    }
    EXPECT_TRUE(ranOut) << "no limit made the installation run out of memory";
#else
    GTEST_SKIP() << "a sanitizer build cannot run under a small address-space limit";
#endif
}

// An LZMA member's dictionary is allocated as its decoding begins: memory refused there has run
// out, exit 6 and its line, not damaged data (exit 3), and no file of the member is left. The
// same installer with room enough installs it.
TEST(HostileMemory, ADictionaryThatDoesNotFitIsMemoryNotDamage) {
#if TAVO_STUB_RELEASE
    TempDir work;
    const std::string plain = "A line of the member's text.\n";
    TestMember member = StoredMember("A.TXT", LzmaData(plain, 60u << 20));
    member.method = MethodLzma;
    member.flags = LzmaEndMarkerFlag;
    member.expanded = plain;
    WriteHostFile(work / "big.qv", BuildArchive({member}));
    const std::string setup = work / "setup";
    CapturedRun built = Invoke({SFXPACK_PATH, "build", "-q", "-o", setup, "--stub", TAVO_STUB_PATH,
                                "--archive", work / "big.qv"});
    ASSERT_EQ(built.status, 0) << built.err;
    CapturedRun tight = Invoke(
        {"/bin/sh", "-c", "ulimit -v 20000; exec \"$0\" --target \"$1\"", setup, work / "tight"});
    EXPECT_EQ(tight.status, ExitNoMemory) << tight.err;
    EXPECT_EQ(tight.err, "setup: not enough memory\n");
    EXPECT_EQ(FilesBelow(work / "tight"), std::vector<std::string>{});
    CapturedRun roomy = Invoke({setup, "--target", work / "roomy"});
    EXPECT_EQ(roomy.status, 0) << roomy.err;
    EXPECT_EQ(ReadHostFile(work / "roomy/A.TXT"), plain);
#else
    GTEST_SKIP() << "a sanitizer build cannot run under a small address-space limit";
#endif
}

// The full-screen installer under the same shortage: the failure in its box (the heap overflow,
// at the seal's check or in the pass, or the I/O buffers that do not fit, wherever the shortage
// meets it first), and the terminal given back.
TEST(HostileMemory, RunningOutIsTheHeapOverflowFailureOnTheScreen) {
#if TAVO_STUB_RELEASE
    TempDir work;
    TempDir drive;
    const std::string setup = work / "setup";
    MakeManyMemberInstaller(setup);
    // As on the command line, the limit is lowered until a run does not complete; that run
    // must show the failure in its box.
    bool ranOut = false;
    for (int limit = 4000; limit >= 1600 && !ranOut; limit -= 200) {
        SCOPED_TRACE("ulimit -v " + std::to_string(limit));
        std::filesystem::remove_all(drive / "RA");
        // The limit holds for the installer alone, not for the pane's own commands around it.
        TmuxPane pane(
            "sh -c 'ulimit -v " + std::to_string(limit) + "; exec \"$0\"' " + Quoted(setup),
            InstallerOptions(drive.path));
        ASSERT_TRUE(pane.Started());
        constexpr const char* NoBuffers = "Not enough memory available to allocate I/O buffers!";
        // The shortage may meet the seal's check, before the first question.
        ASSERT_TRUE(pane.WaitUntil([&] {
            return pane.Shows(DriveQuestion) || pane.Shows("Installation ERROR!!");
        })) << pane.Dump();
        if (!pane.Shows("Installation ERROR!!")) {
            ASSERT_TRUE(StartInstallation(pane, "RA", true)) << pane.Dump();
        }
        ASSERT_TRUE(pane.WaitUntil([&] {
            return pane.Shows("Installation complete.") || pane.Shows("Installation ERROR!!") ||
                   pane.Shows(NoBuffers);
        })) << pane.Dump();
        if (pane.Shows("Installation complete.")) {
            pane.SendKeys({"Enter"});
            pane.WaitForExit();
            continue;
        }
        ranOut = true;
        EXPECT_TRUE(pane.Shows("Heap overflow error.") || pane.Shows(NoBuffers)) << pane.Dump();
        pane.SendKeys({"Enter"});
        EXPECT_EQ(pane.WaitForExit(), 0) << pane.Dump();
        ExpectTerminalGivenBack(pane);
    }
    EXPECT_TRUE(ranOut) << "no limit made the installation run out of memory";
#else
    GTEST_SKIP() << "a sanitizer build cannot run under a small address-space limit";
#endif
}
