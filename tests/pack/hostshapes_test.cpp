// sfxpack on what a real Linux disk holds besides regular files: outputs that are devices,
// FIFOs, symbolic links or standard output; inputs that are no regular files; installed trees
// that cannot be checked; signals and a file-size limit while it packs; inputs that would give
// one member name twice; and symbolic links among the inputs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "platform/dostime.h"
#include "tests/pack/packdata.h"
#include "tests/support/archivebuild.h"
#include "tests/support/fresh.h"

namespace {

const std::string Sfxpack = TAVO_SFXPACK;

CommandResult Pack(const std::string& arguments) {
    return RunCommand("timeout 20 " + ShellQuote(Sfxpack) + " " + arguments);
}

// A stub as the build makes one: program bytes around a PayloadOffset record, then stamped.
std::string MakeStub(const TempDir& dir) {
    WriteHostFile(dir / "stub", std::string(1000, '\x90') + "TAVO-PAYLOAD-OFFSET-v1:" +
                                    std::string(5, '\0') + std::string(200, '\x90'));
    EXPECT_EQ(Pack("stamp " + ShellQuote(dir / "stub")).exitCode, 0);
    return dir / "stub";
}

// The kind of entry at a path (not following a link); 0 when there is none.
mode_t KindOf(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 ? st.st_mode & S_IFMT : 0;
}

// The names in a directory that start with ".", the hidden temporary files among them.
std::vector<std::string> HiddenFiles(const std::string& dir) {
    CommandResult r = RunCommand("(ls -A " + ShellQuote(dir) + " | grep '^\\.' || true)");
    std::vector<std::string> names;
    std::size_t start = 0;
    for (std::size_t end; (end = r.output.find('\n', start)) != std::string::npos;
         start = end + 1) {
        names.push_back(r.output.substr(start, end - start));
    }
    return names;
}

}  // namespace

// Where an output is not a regular file, it is written as it is and never removed or replaced:
// a device straight (its failure reported), a FIFO to its reader, a symbolic link's target in
// its own directory, "-" to standard output; and an installer never to standard output.
TEST(PackOutputs, WhatIsThereIsWrittenAsItIsAndNeverReplaced) {
    TempDir dir;
    WriteHostFile(dir / "f.txt", "packed bytes");
    const std::string input = ShellQuote(dir / "f.txt");
    ASSERT_EQ(Pack("create " + ShellQuote(dir / "plain.qv") + " " + input).exitCode, 0);
    const std::string archive = ReadHostFile(dir / "plain.qv");

    struct Case {
        const char* name;
        std::string command;  // run in `dir`
        int exitCode;
        std::string output;   // the entry named as the output
        mode_t kindAfter;     // what it must still be
        std::string written;  // where the archive must arrive ("": nowhere to look)
        bool needsRoot;       // device nodes
    };
    const std::string pack = "timeout 20 " + ShellQuote(Sfxpack);
    const Case cases[] = {
        {"a device", "mknod null c 1 3 && " + pack + " create null " + input, 0, "null", S_IFCHR,
         "", true},
        {"a full device", "mknod full c 1 7 && " + pack + " create full " + input, 2, "full",
         S_IFCHR, "", true},
        {"a FIFO",
         "mkfifo fifo && (timeout 20 cat fifo > got &) && " + pack + " create fifo " + input, 0,
         "fifo", S_IFIFO, "got", false},
        {"a symlink", "echo old > target && ln -s target link && " + pack + " create link " + input,
         0, "link", S_IFLNK, "target", false},
        {"a dangling symlink", "ln -s new dangling && " + pack + " create dangling " + input, 0,
         "dangling", S_IFLNK, "new", false},
        {"standard output", pack + " create - " + input + " > stdout", 0, "stdout", S_IFREG,
         "stdout", false},
        {"an installer to standard output",
         pack + " build -o - --stub " + ShellQuote(MakeStub(dir)) + " " + input, 2, "", 0, "",
         false},
    };
    // Device nodes need root, and a file system that lets them be opened.
    const std::string probe = dir / "probe";
    bool devicesWork = mknod(probe.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
    if (devicesWork) {
        int fd = open(probe.c_str(), O_WRONLY);
        devicesWork = fd >= 0;
        if (fd >= 0) close(fd);
        unlink(probe.c_str());
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsRoot && !devicesWork) continue;
        CommandResult r = RunCommand("(cd " + ShellQuote(dir.path) + " && " + c.command + ")");
        EXPECT_EQ(r.exitCode, c.exitCode) << r.errors;
        if (c.exitCode != 0) {
            EXPECT_NE(r.errors.find("sfxpack: "), std::string::npos);
        }
        if (!c.output.empty()) {
            EXPECT_EQ(KindOf(dir / c.output), c.kindAfter);
        }
        if (!c.written.empty()) {
            // The FIFO's reader may still be writing what it read.
            for (int i = 0; i < 100 && ReadHostFile(dir / c.written).size() < archive.size(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            EXPECT_EQ(ReadHostFile(dir / c.written), archive);
        }
        EXPECT_TRUE(HiddenFiles(dir.path).empty()) << "a temporary file was left";
    }
    // A device as the installer's output: refused (an installer must be a runnable file), and
    // left as it was.
    if (devicesWork) {
        ASSERT_EQ(mknod((dir / "dev").c_str(), S_IFCHR | 0600, makedev(1, 3)), 0);
        CommandResult r = Pack("build -o " + ShellQuote(dir / "dev") + " --stub " +
                               ShellQuote(MakeStub(dir)) + " " + input);
        EXPECT_EQ(r.exitCode, 2) << r.errors;
        EXPECT_NE(r.errors.find("which is not a regular file"), std::string::npos) << r.errors;
        struct stat st;
        ASSERT_EQ(lstat((dir / "dev").c_str(), &st), 0);
        EXPECT_TRUE(S_ISCHR(st.st_mode));
        EXPECT_EQ(st.st_mode & 07777, 0600u);
    }
}

// A stub, installer or archive that is not a regular file is refused at once with one line,
// where the search for its offset record used to read for ever.
TEST(PackInputs, AnythingButARegularFileIsRefusedAtOnce) {
    TempDir dir;
    WriteHostFile(dir / "f.txt", "x");
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    const std::string stub = ShellQuote(MakeStub(dir));
    const std::string setup = ShellQuote(dir / "SETUP");
    const std::string inputs[] = {"/dev/zero", dir / "fifo", dir.path};
    for (const std::string& in : inputs) {
        const std::string q = ShellQuote(in);
        for (const std::string& command :
             {"list " + q, "test " + q, "verify " + q + " " + ShellQuote(dir.path),
              "build -o " + setup + " --stub " + q + " " + ShellQuote(dir / "f.txt"),
              "build -o " + setup + " --stub " + stub + " --archive " + q, "stamp " + q}) {
            SCOPED_TRACE(command);
            CommandResult r = Pack(command);
            EXPECT_EQ(r.exitCode, 2) << r.errors;
            EXPECT_EQ(r.errors, "sfxpack: " + in + " is not a regular file\n");
            EXPECT_FALSE(HostExists(dir / "SETUP"));
        }
    }
}

// verify reports a member it cannot reach as a fault of its own instead of dying, and a member
// the installer would refuse as refused, not as present.
TEST(PackVerify, UnreachableAndRefusedMembersAreFaults) {
    TempDir dir;
    WriteHostFile(dir / "archive.qv",
                  BuildArchive({StoredMember("GOOD.TXT", "good"), StoredMember("LOOP", "x"),
                                StoredMember("DEEP\\X.TXT", "x"),
                                StoredMember("..\\GOOD.TXT", "good"), StoredMember("?.TXT", "x")}));
    std::string tree = dir / "tree";
    ASSERT_EQ(mkdir(tree.c_str(), 0755), 0);
    WriteHostFile(tree + "/GOOD.TXT", "good");
    std::time_t when = 0;
    ASSERT_TRUE(DosStampToHostTime(DosStamp{TestFileDate, TestFileTime}, when));
    struct timespec times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (tree + "/GOOD.TXT").c_str(), times, 0), 0);
    ASSERT_EQ(symlink("LOOP", (tree + "/LOOP").c_str()), 0);
    // A path below a file: the installer could not have put anything there.
    WriteHostFile(tree + "/DEEP", "a file");
    CommandResult r = Pack("verify " + ShellQuote(dir / "archive.qv") + " " + ShellQuote(tree));
    EXPECT_EQ(r.exitCode, 1) << r.errors;
    EXPECT_EQ(r.errors, "");
    EXPECT_EQ(r.output,
              "LOOP: a symbolic link, not the file\n"  // looked at, never followed
              "DEEP\\X.TXT: missing\n"
              "..\\GOOD.TXT: refused by the installer\n"
              "?.TXT: refused by the installer\n");
}

// An unreadable installed file is a fault named with its reason (as a user who may not read it).
TEST(PackVerify, AnUnreadableMemberIsAFault) {
    TempDir dir;
    chmod(dir.path.c_str(), 0755);
    WriteHostFile(dir / "archive.qv", BuildArchive({StoredMember("SECRET.TXT", "x")}));
    ASSERT_EQ(mkdir((dir / "tree").c_str(), 0755), 0);
    WriteHostFile(dir / "tree/SECRET.TXT", "x");
    ASSERT_EQ(chmod((dir / "tree/SECRET.TXT").c_str(), 0), 0);
    CommandResult r =
        RunCommand(AsUnprivileged(ShellQuote(Sfxpack) + " verify " +
                                  ShellQuote(dir / "archive.qv") + " " + ShellQuote(dir / "tree")));
    EXPECT_EQ(r.exitCode, 1) << r.errors;
    EXPECT_EQ(r.output, "SECRET.TXT: cannot check: Permission denied\n");
}

// A signal that ends the packing, or a file-size limit, leaves no hidden temporary file; the
// limit is a write error with its message.
TEST(PackSignals, NoTemporaryFileOutlivesAnInterruptedRun) {
    TempDir dir;
    // Enough data that shrinking it takes a while.
    ASSERT_EQ(
        RunCommand("(head -c 60000000 /dev/urandom > " + ShellQuote(dir / "big") + ")").exitCode,
        0);
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        // The shell gives SIGINT to a background job ignored; exec in a subshell keeps it ours.
        std::string command =
            "cd " + ShellQuote(dir.path) + " || exit; (trap - INT; exec " + ShellQuote(Sfxpack) +
            " create --method shrink out.qv big) & pid=$!; " +
            "for i in $(seq 200); do ls -A | grep -q '^\\.out' && break; " +
            "sleep 0.05; done; kill -" + std::to_string(signal) + " $pid; wait $pid; echo $?";
        CommandResult r = RunCommand("bash -c " + ShellQuote(command));
        EXPECT_EQ(r.output, std::to_string(128 + signal) + "\n") << r.errors;
        EXPECT_TRUE(HiddenFiles(dir.path).empty()) << "a temporary file was left";
        EXPECT_FALSE(HostExists(dir / "out.qv"));
    }
    CommandResult r = RunCommand("cd " + ShellQuote(dir.path) + " && ulimit -f 1000 && " +
                                 ShellQuote(Sfxpack) + " create --method store out.qv big");
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.errors, "sfxpack: cannot write out.qv: File too large\n");
    EXPECT_TRUE(HiddenFiles(dir.path).empty()) << "a temporary file was left";
}

// Two inputs that give one member name as the installer compares names (case aside, "/" as
// "\") are refused with both host paths.
TEST(PackInputs, OneMemberNameFromTwoInputsIsRefused) {
    TempDir dir;
    ASSERT_EQ(mkdir((dir / "d1").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((dir / "d2").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((dir / "d2/Sub").c_str(), 0755), 0);
    WriteHostFile(dir / "d1/same", "1");
    WriteHostFile(dir / "d2/SAME", "2");
    WriteHostFile(dir / "d2/Sub/x", "3");
    WriteHostFile(dir / "d1/sub", "not a directory, but no clash either");
    CommandResult r = Pack("create " + ShellQuote(dir / "dup.qv") + " " + ShellQuote(dir / "d1") +
                           " " + ShellQuote(dir / "d2"));
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.errors, "sfxpack: " + dir / "d1/same" + " and " + dir / "d2/SAME" +
                            " would both be the member SAME\n");
    EXPECT_FALSE(HostExists(dir / "dup.qv"));
}

// A file link is packed as its file, and says so; directory links and dangling links are
// passed over, and say so; an unreadable directory deep in a tree is named itself.
TEST(PackInputs, LinksAreNamedAndTheDeepestUnreadablePathIsReported) {
    TempDir dir;
    chmod(dir.path.c_str(), 0755);
    std::string tree = dir / "tree";
    ASSERT_EQ(mkdir(tree.c_str(), 0755), 0);
    WriteHostFile(tree + "/a.txt", "a");
    WriteHostFile(dir / "outside.txt", "outside");
    ASSERT_EQ(symlink((dir / "outside.txt").c_str(), (tree + "/file-link").c_str()), 0);
    ASSERT_EQ(symlink(dir.path.c_str(), (tree + "/dir-link").c_str()), 0);
    ASSERT_EQ(symlink("nowhere", (tree + "/dangling").c_str()), 0);
    CommandResult r = Pack("create " + ShellQuote(dir / "t.qv") + " " + ShellQuote(tree));
    ASSERT_EQ(r.exitCode, 0) << r.errors;
    EXPECT_EQ(r.errors, "sfxpack: skipping " + tree +
                            "/dangling: a link to nothing (No such file "
                            "or directory)\nsfxpack: skipping " +
                            tree +
                            "/dir-link: a link to a directory\nsfxpack: packing the file that " +
                            tree + "/file-link points to\n");
    CommandResult list = Pack("list " + ShellQuote(dir / "t.qv"));
    EXPECT_NE(list.output.find("a.txt"), std::string::npos);
    EXPECT_NE(list.output.find("file-link"), std::string::npos);
    EXPECT_EQ(list.output.find("dir-link"), std::string::npos);

    ASSERT_EQ(mkdir((tree + "/deep").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((tree + "/deep/locked").c_str(), 0), 0);
    r = RunCommand(AsUnprivileged(ShellQuote(Sfxpack) + " create " + ShellQuote(dir / "u.qv") +
                                  " " + ShellQuote(tree)));
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.errors.find("sfxpack: cannot read " + tree + "/deep/locked: Permission denied\n"),
              std::string::npos)
        << r.errors;
}

// create records each file's permissions, which list shows as ls -l does; --no-modes leaves the
// field out of every header, and the column blank.
TEST(PackModes, ListShowsWhatCreateRecordedAndNoModesRecordsNothing) {
    TempDir dir;
    ASSERT_EQ(mkdir((dir / "src").c_str(), 0755), 0);
    const struct {
        const char* name;
        mode_t mode;
        const char* shown;
    } files[] = {{"a755", 0755, "-rwxr-xr-x"},
                 {"b700", 0700, "-rwx------"},
                 {"c600", 0600, "-rw-------"},
                 {"d644", 0644, "-rw-r--r--"},
                 {"e444", 0444, "-r--r--r--"}};
    for (const auto& f : files) {
        WriteHostFile(dir / ("src/" + std::string(f.name)), f.name);
        ASSERT_EQ(chmod((dir / ("src/" + std::string(f.name))).c_str(), f.mode), 0);
    }
    const std::string src = ShellQuote(dir / "src");
    ASSERT_EQ(Pack("create " + ShellQuote(dir / "modes.qv") + " " + src).exitCode, 0);
    ASSERT_EQ(Pack("create --no-modes " + ShellQuote(dir / "plain.qv") + " " + src).exitCode, 0);
    std::vector<ReadBackMember> modes = ReadLocalHeaders(ReadHostFile(dir / "modes.qv"));
    std::vector<ReadBackMember> plain = ReadLocalHeaders(ReadHostFile(dir / "plain.qv"));
    ASSERT_EQ(modes.size(), 5u);
    ASSERT_EQ(plain.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(modes[i].extra.substr(0, 4), std::string("\x6E\x75\x0E\x00", 4));
        EXPECT_EQ(plain[i].extra, "");
    }
    // Both archives hold the same members otherwise: the fields are all that differ in size.
    EXPECT_EQ(ReadHostFile(dir / "modes.qv").size(), ReadHostFile(dir / "plain.qv").size() + 180);

    CommandResult listed = Pack("list --long " + ShellQuote(dir / "modes.qv"));
    CommandResult blank = Pack("list --long " + ShellQuote(dir / "plain.qv"));
    ASSERT_EQ(listed.exitCode, 0) << listed.errors;
    ASSERT_EQ(blank.exitCode, 0) << blank.errors;
    // The header follows the line that names the product.
    const std::size_t header = listed.output.find("Method ");
    ASSERT_NE(header, std::string::npos);
    ASSERT_NE(listed.output.find("Mode", header), std::string::npos);
    const std::size_t column = listed.output.find("Mode", header) - header;
    std::size_t at = listed.output.find('\n', header) + 1;
    std::size_t plainAt = blank.output.find('\n', blank.output.find("Method ")) + 1;
    for (const auto& f : files) {
        EXPECT_EQ(listed.output.substr(at + column, 10), f.shown) << f.name;
        EXPECT_EQ(blank.output.substr(plainAt + column, 10), std::string(10, ' ')) << f.name;
        at = listed.output.find('\n', at) + 1;
        plainAt = blank.output.find('\n', plainAt) + 1;
    }
}
