// sfxpack as a program: create and build from directory trees and files, member names and
// dates as the host gives them, the stub's PayloadOffset, and every error a user can run into,
// each with its one line on stderr and its exit code.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <filesystem>

#include "payload/installerrecord.h"
#include "tests/pack/packdata.h"
#include "tests/support/fresh.h"

namespace {

// The build passes in the path of the finished program through the macro. The tests here run it as
// a separate process through the shell, so they see just its exit code, its two output streams and
// the files it leaves.
const std::string Sfxpack = TAVO_SFXPACK;

// The arguments are pasted into a shell command as they stand. One string can therefore hold
// several words, such as "--method store", but a path has to go through ShellQuote first or the
// shell may split or expand it.
CommandResult Pack(const std::string& arguments) {
    return RunCommand(ShellQuote(Sfxpack) + " " + arguments);
}

// Expects a failure with exactly one line on stderr that names the problem.
void ExpectError(const CommandResult& r, int exitCode, const std::string& phrase) {
    // All four checks are EXPECTs, so one wrong message shows everything wrong with it at once and
    // a caller's loop goes on to its next case.
    EXPECT_EQ(r.exitCode, exitCode) << r.errors;
    EXPECT_TRUE(r.errors.starts_with("sfxpack: ")) << r.errors;
    // Together with the prefix above, exactly one newline rules out a usage text printed after the
    // message, and also a second message from a later stage of the same failure.
    EXPECT_EQ(std::count(r.errors.begin(), r.errors.end(), '\n'), 1) << r.errors;
    EXPECT_NE(r.errors.find(phrase), std::string::npos)
        << "wanted \"" << phrase << "\" in " << r.errors;
}

// Sets the access and modification times alike, in whole seconds since 1970 UTC. The ASSERT ends
// just this helper, not the test that called it; a caller would run on with the old date, though
// the test is already marked as failed.
void SetModified(const std::string& path, std::time_t when) {
    struct timeval times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(utimes(path.c_str(), times), 0);
}

// A stub as the build makes one: program bytes around a PayloadOffset record, then stamped.
std::string MakeStub(const TempDir& dir, const std::string& name = "stub") {
    // The marker is 23 characters and a zero byte, followed by four bytes for the offset: 28 in
    // all, so this stub is 1000 + 28 + 333 = 1361 bytes long. The zeros are built as separate
    // strings because a literal converted to a string ends at its first zero byte.
    std::string stub = std::string(1000, '\x90') +
                       "TAVO-PAYLOAD-OFFSET-v1:" + std::string(1, '\0') + std::string(4, '\0') +
                       std::string(333, '\xC3');
    WriteHostFile(dir / name, stub);
    CommandResult r = Pack("stamp " + ShellQuote(dir / name));
    // A fatal ASSERT needs a function that returns void, so a failed stamp is only recorded here
    // and the path is returned all the same. Look at this failure first when a later step
    // complains about the stub.
    EXPECT_EQ(r.exitCode, 0) << r.errors;
    return dir / name;
}

// A stub with an empty installer record as well, which an installer of deflated members needs.
std::string MakeStubWithRecord(const TempDir& dir, const std::string& name = "stub") {
    // The five zeros are the marker's closing byte and the four offset bytes. The installer
    // record's own marker follows with its zero byte and a room full of zeros, which counts as
    // empty. The default name is the same as MakeStub's, so calling both in one directory without
    // names replaces the first stub.
    std::string stub = std::string(1000, '\x90') +
                       "TAVO-PAYLOAD-OFFSET-v1:" + std::string(5, '\0') + InstallerRecordMarker +
                       '\0' + std::string(InstallerRecordRoom, '\0') + std::string(10, '\xC3');
    WriteHostFile(dir / name, stub);
    CommandResult r = Pack("stamp " + ShellQuote(dir / name));
    EXPECT_EQ(r.exitCode, 0) << r.errors;
    return dir / name;
}

// Reads back the number that stamp wrote, from the first marker in the file. It gives 0 when there
// is no marker or when the file ends before the four bytes are complete, so 0 never passes for the
// size of a real stub.
std::uint32_t StampedValue(const std::string& stub) {
    std::string bytes = ReadHostFile(stub);
    std::size_t at = bytes.find(std::string("TAVO-PAYLOAD-OFFSET-v1:") + '\0');
    // The test for npos has to come first: npos + 28 wraps round to 27, and the length test alone
    // would then let most files through.
    if (at == std::string::npos || bytes.size() < at + 28) return 0;
    std::uint32_t v = 0;
    // The value is stored with its lowest byte first, so the loop starts at the highest. For a
    // stub of 1361 bytes the file holds 51 05 00 00 in hex, and the steps give 0, 0, 5 and then 5
    // * 256 + 81 = 1361.
    for (int i = 3; i >= 0; --i)
        v = v << 8 | static_cast<std::uint8_t>(bytes[at + 24 + static_cast<std::size_t>(i)]);
    return v;
}

}  // namespace

// Operands keep their order on the command line, and sorting applies within a directory:
// single.dat comes first although "U" and "a" sort before "s". A file named outright is stored
// under its last component, and files from a directory under their path below it, without "tree/".
TEST(Sfxpack, CreateNamesDirectoryFilesRelativeInSortedOrder) {
    TempDir dir;
    std::filesystem::create_directories(dir / "tree/sub/deeper");
    std::filesystem::create_directories(dir / "tree/Upper");
    // Made out of order; byte order puts upper case and "-" before lower case.
    const char* files[] = {"tree/zeta.txt",    "tree/sub/deeper/x.bin", "tree/alpha.txt",
                           "tree/Upper/b.txt", "tree/sub/a.txt",        "tree/a-b.txt"};
    // Each file's contents name its own path, so data stored under the wrong member name would
    // show when a member is printed below.
    for (const char* f : files) WriteHostFile(dir / f, std::string("contents of ") + f);
    // The link points to a directory inside the same tree. If it were followed, the files of sub
    // would turn up a second time under zz-link/ and the list of names would no longer match.
    std::filesystem::create_directory_symlink(dir / "tree/sub", dir / "tree/zz-link");
    WriteHostFile(dir / "single.dat", "one file");

    CommandResult r = Pack("create --zip " + ShellQuote(dir / "out.zip") + " " +
                           ShellQuote(dir / "single.dat") + " " + ShellQuote(dir / "tree"));
    ASSERT_EQ(r.exitCode, 0) << r.errors;
    // The link to a directory is passed over, and says so; nothing else shows on stderr when it
    // is not a terminal.
    EXPECT_EQ(r.errors, "sfxpack: skipping " + dir / "tree/zz-link" + ": a link to a directory\n");
    // With -Z1 unzip prints bare names, one to a line, in the order of the archive's directory, so
    // a single comparison covers the names, their order and their number.
    CommandResult names = RunCommand("unzip -Z1 " + ShellQuote(dir / "out.zip"));
    EXPECT_EQ(
        names.output,
        "single.dat\nUpper/b.txt\na-b.txt\nalpha.txt\nsub/a.txt\nsub/deeper/x.bin\nzeta.txt\n");
    EXPECT_EQ(RunCommand("unzip -tq " + ShellQuote(dir / "out.zip")).exitCode, 0);
    EXPECT_EQ(RunCommand("unzip -p " + ShellQuote(dir / "out.zip") + " sub/deeper/x.bin").output,
              "contents of tree/sub/deeper/x.bin");
}

// Covers an output that is named as an input itself and one that is only found by walking a
// directory. Opening the output for writing before this check would already have emptied a source
// file.
TEST(Sfxpack, AnOutputAmongTheFilesToPackIsRefusedAndEveryFileStays) {
    TempDir dir;
    std::filesystem::create_directories(dir / "tree");
    WriteHostFile(dir / "f.txt", "a file named twice");
    WriteHostFile(dir / "tree/a.txt", "a source file");
    WriteHostFile(dir / "tree/b.txt", "another");
    // The stub lies outside tree, so the build case can be refused only for its output and not
    // because the stub is among the files to pack.
    const std::string stub = MakeStub(dir);
    struct Case {
        std::string arguments;
        std::string output;  // the file the output would take the place of
    };
    const Case cases[] = {
        {"create " + ShellQuote(dir / "f.txt") + " " + ShellQuote(dir / "f.txt"), dir / "f.txt"},
        {"create --zip " + ShellQuote(dir / "tree/a.txt") + " " + ShellQuote(dir / "tree"),
         dir / "tree/a.txt"},
        {"build -o " + ShellQuote(dir / "tree/a.txt") + " --stub " + ShellQuote(stub) + " " +
             ShellQuote(dir / "tree"),
         dir / "tree/a.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        // Read anew for each case, because the cases differ in the file they threaten and two of
        // them share tree/a.txt.
        const std::string before = ReadHostFile(c.output);
        ExpectError(Pack(c.arguments), 2, "is one of the files to pack");
        EXPECT_EQ(ReadHostFile(c.output), before);
    }
    EXPECT_EQ(ReadHostFile(dir / "tree/b.txt"), "another");
}

TEST(Sfxpack, AFailedWriteLeavesAnEarlierOutputAsItWas) {
    TempDir dir;
    WriteHostFile(dir / "a.txt", "a");
    WriteHostFile(dir / "out.qv", "an earlier archive");
    // The first member is written before the second, a sparse file of 4 GiB, is refused.
    ASSERT_EQ(RunCommand("truncate -s 4G " + ShellQuote(dir / "huge.bin")).exitCode, 0);
    // The good file comes first so that the failure strikes after output has begun. 4 GiB is
    // 4,294,967,296 bytes, one more than a 32-bit number can hold.
    ExpectError(Pack("create " + ShellQuote(dir / "out.qv") + " " + ShellQuote(dir / "a.txt") +
                     " " + ShellQuote(dir / "huge.bin")),
                2, "4 GiB");
    EXPECT_EQ(ReadHostFile(dir / "out.qv"), "an earlier archive");
    // Taking the large file away leaves a.txt and out.qv, which are the two entries expected
    // below. A temporary file left by the failed run would make it three.
    std::filesystem::remove(dir / "huge.bin");
    // Nothing is left beside it either.
    std::size_t entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path)) {
        (void)entry;
        ++entries;
    }
    EXPECT_EQ(entries, 2u);
}

// One file compresses well and the other hardly at all, which tells methods that fall back to
// storing from those that do not. Shrink and deflate are applied to the noise as asked (1 and 8),
// while auto and shrink-or-store store it (0).
TEST(Sfxpack, MethodsAndSignatures) {
    TempDir dir;
    WriteHostFile(dir / "text.txt", ToString(WordText(50'000, 300, 3)));
    WriteHostFile(dir / "noise.bin", ToString(NoiseBytes(5'000, 4)));
    struct Case {
        std::string options;
        std::string signature;
        std::uint16_t textMethod;
        std::uint16_t noiseMethod;
    };
    const Case cases[] = {
        // auto, the default, deflates what deflate makes smaller and stores the rest.
        {"", "QV", 8, 0},
        {"--method auto", "QV", 8, 0},
        {"--method=store", "QV", 0, 0},
        {"--method shrink --zip", "PK", 1, 1},
        {"--method shrink-or-store", "QV", 1, 0},
        {"--method deflate --zip", "PK", 8, 8},
        {"--method xz", "QV", 14, 0},
        {"--zip --method store", "PK", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        // The text is named before the noise, so it is member 0 below. Each case writes over the
        // archive of the one before.
        CommandResult r = Pack("create " + c.options + " " + ShellQuote(dir / "out") + " " +
                               ShellQuote(dir / "text.txt") + " " + ShellQuote(dir / "noise.bin"));
        ASSERT_EQ(r.exitCode, 0) << r.errors;
        std::string archive = ReadHostFile(dir / "out");
        EXPECT_EQ(archive.substr(0, 2), c.signature);
        std::vector<ReadBackMember> members = ReadLocalHeaders(archive);
        ASSERT_EQ(members.size(), 2u);
        EXPECT_EQ(members[0].method, c.textMethod);
        EXPECT_EQ(members[1].method, c.noiseMethod);
        // unzip can check only the archives with the PK signature. For the QV ones the signature
        // and the local headers are all that is looked at here.
        if (c.signature == "PK") {
            EXPECT_EQ(RunCommand("unzip -tq " + ShellQuote(dir / "out")).exitCode, 0);
        }
    }
}

// The names in this source are UTF-8, where each accented letter and the fraction takes two bytes;
// in code page 437 each takes one. The second name so goes from 12 bytes to 8. Letter case stays
// as the host has it.
TEST(Sfxpack, NamesBecomeCodePage437) {
    TempDir dir;
    WriteHostFile(dir / "café.txt", "x");
    WriteHostFile(dir / "ÄÖÜ½.txt", "y");
    ASSERT_EQ(Pack("create " + ShellQuote(dir / "out.qv") + " " + ShellQuote(dir / "café.txt") +
                   " " + ShellQuote(dir / "ÄÖÜ½.txt"))
                  .exitCode,
              0);
    std::vector<ReadBackMember> members = ReadLocalHeaders(ReadHostFile(dir / "out.qv"));
    ASSERT_EQ(members.size(), 2u);
    // A hex escape runs on for as long as hex digits follow. The dot ends each of these, but a
    // letter from a to f right behind the escape would be swallowed by it.
    EXPECT_EQ(members[0].name, "caf\x82.txt");
    EXPECT_EQ(members[1].name, "\x8E\x99\x9A\xAB.txt");
}

// Each case dates a file, packs it under a given time zone and compares the two 16-bit fields of
// the member's header. The expected fields are computed by the lambdas below, not by the code
// under test.
TEST(Sfxpack, DatesAreLocalTimeFrom1980WithEvenSeconds) {
    TempDir dir;
    struct Case {
        const char* zone;
        std::time_t when;
        std::uint16_t date;
        std::uint16_t time;
    };
    // Seven bits of years since 1980, four of month, five of day. 2017-09-12 gives 37 * 512 + 9 *
    // 32 + 12 = 19244. A year before 1980 would not fit, so the table names 1980-01-01 for such
    // dates.
    const auto Date = [](int y, int m, int d) {
        return static_cast<std::uint16_t>((y - 1980) << 9 | m << 5 | d);
    };
    // Five bits of hours, six of minutes and five of seconds, which leaves room only for half the
    // seconds. 18:57:56 gives 18 * 2048 + 57 * 32 + 28 = 38716, and 18:57:57 gives the same.
    const auto Time = [](int h, int m, int s) {
        return static_cast<std::uint16_t>(h << 11 | m << 5 | s / 2);
    };
    // A moment before 1980 becomes midnight of the first day, not 1980 with its own time of day:
    // 315532799 is 1979-12-31 23:59:59 and still expects 0:00:00. The last case, 23:59:59 on New
    // Year's Eve, must round down, since rounding up would carry into 2024.
    const Case cases[] = {
        {"UTC", 1505242677, Date(2017, 9, 12), Time(18, 57, 56)},   // 18:57:57: odd second
        {"EST5", 1505242677, Date(2017, 9, 12), Time(13, 57, 56)},  // the same moment, 5 hours west
        {"UTC", 315532800, Date(1980, 1, 1), Time(0, 0, 0)},        // the first moment there is
        {"UTC", 315532799, Date(1980, 1, 1), Time(0, 0, 0)},        // 1979 becomes 1980
        {"UTC", 86400 * 365, Date(1980, 1, 1), Time(0, 0, 0)},
        {"UTC", 1704067199, Date(2023, 12, 31), Time(23, 59, 58)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + std::to_string(c.when));
        WriteHostFile(dir / "f.txt", "dated");
        SetModified(dir / "f.txt", c.when);
        // The zone is set for this one command, so the test's own environment plays no part. The
        // file's date is a count of seconds in UTC; only its conversion to calendar fields in the
        // program depends on TZ.
        CommandResult r =
            RunCommand(std::string("TZ=") + c.zone + " " + ShellQuote(Sfxpack) + " create " +
                       ShellQuote(dir / "out.qv") + " " + ShellQuote(dir / "f.txt"));
        ASSERT_EQ(r.exitCode, 0) << r.errors;
        std::vector<ReadBackMember> members = ReadLocalHeaders(ReadHostFile(dir / "out.qv"));
        ASSERT_EQ(members.size(), 1u);
        EXPECT_EQ(members[0].date, c.date);
        EXPECT_EQ(members[0].time, c.time);
    }
}

// Builds one source for each reason to refuse a name or a file, then runs each through both create
// and build. A source must hold just its own fault, or the phrase that is checked could come from
// another.
TEST(Sfxpack, InputErrorsGiveOneLineAndLeaveNoArchive) {
    TempDir dir;
    WriteHostFile(dir / "good.txt", "good");
    std::filesystem::create_directories(dir / "evil");
    // The host sees a backslash as an ordinary character, so this is a single file called
    // "..\escape.txt". The expected message about ".." shows that the program reads the backslash
    // as a separator. The two names after it, a leading backslash and a drive letter, are both
    // expected to count as absolute.
    WriteHostFile(dir / "evil/..\\escape.txt", "x");
    std::filesystem::create_directories(dir / "rooted");
    WriteHostFile(dir / "rooted/\\root.txt", "x");
    std::filesystem::create_directories(dir / "drive");
    WriteHostFile(dir / "drive/C:boot.txt", "x");
    // Two directories share the length because host file systems commonly limit a single component
    // to 255 bytes. The limit tested is on the whole member name, counted from below "long".
    std::string longDir = dir / ("long/" + std::string(120, 'a') + "/" + std::string(120, 'b'));
    std::filesystem::create_directories(longDir);
    WriteHostFile(longDir + "/" + std::string(14, 'c') + ".txt", "x");  // 120+1+120+1+18 = 260
    // Holds a directory but no file at all, for the check after the loop. It is kept out of the
    // table because good.txt, packed along with each case there, would make the run succeed.
    std::filesystem::create_directories(dir / "hollow/empty");
    std::filesystem::create_directories(dir / "foreign");
    WriteHostFile(dir / "foreign/日本.txt", "x");
    // Names the installer would refuse to place: a wildcard, a last component of dots.
    std::filesystem::create_directories(dir / "wild");
    WriteHostFile(dir / "wild/what?.txt", "x");
    std::filesystem::create_directories(dir / "star/sub");
    WriteHostFile(dir / "star/sub/*.txt", "x");
    std::filesystem::create_directories(dir / "dots");
    WriteHostFile(dir / "dots/...", "x");
    // A sparse file of exactly 4 GiB takes no disk space and is refused before it is read.
    ASSERT_EQ(RunCommand("truncate -s 4G " + ShellQuote(dir / "huge.bin")).exitCode, 0);

    struct Case {
        std::string path;
        std::string phrase;
    };
    // The last three phrases spell out both the host path and the member name, so they also check
    // that the message gives the name relative to the directory that was packed.
    const Case cases[] = {
        {dir / "missing.txt", "cannot read"},
        {"/dev/null", "not a file or a directory"},
        {dir / "evil", "holds \"..\""},
        {dir / "rooted", "is absolute"},
        {dir / "drive", "is absolute"},
        {dir / "long", "longer than 255 bytes"},
        {dir / "foreign", "cannot be written in code page 437"},
        {dir / "huge.bin", "4 GiB"},
        {dir / "wild", dir / "wild/what?.txt: the member name what?.txt holds \"?\" or \"*\""},
        {dir / "star", dir / "star/sub/*.txt: the member name sub/*.txt holds \"?\" or \"*\""},
        {dir / "dots",
         dir / "dots/...: the member name ... ends in an empty component or one of dots"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // The loop variable is a plain character pointer, hence the conversion to a string in the
        // comparison further down; comparing it with a literal directly would compare addresses.
        // Only build needs a stub, which is written afresh under the same name each time round.
        for (const char* command : {"create ", "build -o "}) {
            std::string out = dir / "out";
            CommandResult r = Pack(command + ShellQuote(out) + " " +
                                   (std::string(command) == "create "
                                        ? ""
                                        : "--stub " + ShellQuote(MakeStub(dir)) + " ") +
                                   ShellQuote(dir / "good.txt") + " " + ShellQuote(c.path));
            ExpectError(r, 2, c.phrase);
            // No earlier step creates this path, so if it exists now the failed run wrote it.
            // good.txt is named ahead of the bad path, so there was something valid to start
            // writing.
            EXPECT_FALSE(HostExists(out)) << command << "left its output behind";
        }
    }
    // A tree without files would give an archive that begins with its end record.
    ExpectError(Pack("create " + ShellQuote(dir / "out") + " " + ShellQuote(dir / "hollow")), 2,
                "no files to pack");
    EXPECT_FALSE(HostExists(dir / "out"));
}

TEST(Sfxpack, UsageErrors) {
    TempDir dir;
    WriteHostFile(dir / "a.txt", "a");
    const std::string a = ShellQuote(dir / "a.txt");
    const std::string out = ShellQuote(dir / "out");
    struct Case {
        std::string arguments;
        std::string phrase;
        std::string help;  // the help the line points to
    };
    // Where the error points depends on how far the command line was understood: up to the
    // command's name it is the general help, after that the help of that command. Options belong
    // to their command, so -q is unknown to verify and --zip to build. In "-qx" the -q is accepted
    // and just the x is reported.
    const Case cases[] = {
        {"", "no command", "sfxpack --help"},
        {"pack " + out + " " + a, "unknown command pack", "sfxpack --help"},
        {"-q create " + out + " " + a, "unknown option -q", "sfxpack --help"},
        {"--output=x build", "unknown option --output", "sfxpack --help"},
        {"help pack", "unknown command pack", "sfxpack --help"},
        {"create " + out, "at least one PATH", "sfxpack create --help"},
        {"create --method bzip2 " + out + " " + a, "unknown method bzip2", "sfxpack create --help"},
        {"create --level 9 " + out + " " + a, "unknown option --level", "sfxpack create --help"},
        {"create --level=9 " + out + " " + a, "unknown option --level", "sfxpack create --help"},
        {"create -x " + out + " " + a, "unknown option -x", "sfxpack create --help"},
        {"create -qx " + out + " " + a, "unknown option -x", "sfxpack create --help"},
        {"create --zip=yes " + out + " " + a, "--zip takes no value", "sfxpack create --help"},
        {"create " + out + " " + a + " --method", "--method needs a value",
         "sfxpack create --help"},
        {"create -o " + out + " " + a, "unknown option -o", "sfxpack create --help"},
        {"build " + a, "needs -o SETUP", "sfxpack build --help"},
        {"build " + a + " -o", "-o needs a value", "sfxpack build --help"},
        {"build " + a + " --output", "--output needs a value", "sfxpack build --help"},
        {"build -o " + out + " --zip " + a, "unknown option --zip", "sfxpack build --help"},
        {"build -o " + out + " --archive " + a + " " + a, "not both", "sfxpack build --help"},
        {"list", "list takes one FILE", "sfxpack list --help"},
        {"list --method store " + a, "unknown option --method", "sfxpack list --help"},
        {"test " + a + " " + a, "test takes one FILE", "sfxpack test --help"},
        {"verify " + a, "a FILE and a DIR", "sfxpack verify --help"},
        {"verify -q " + a + " " + a, "unknown option -q", "sfxpack verify --help"},
        {"stamp", "stamp takes one STUB", "sfxpack stamp --help"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        CommandResult r = Pack(c.arguments);
        ExpectError(r, 2, c.phrase);
        EXPECT_NE(r.errors.find("(see " + c.help + ")"), std::string::npos) << r.errors;
        // The complaint goes to stderr alone, so a script that reads the output never takes an
        // error for data.
        EXPECT_EQ(r.output, "");
    }
    EXPECT_FALSE(HostExists(dir / "out"));
}

TEST(Sfxpack, EveryOptionFormGivesTheSameOutput) {
    TempDir dir;
    WriteHostFile(dir / "a.txt", ToString(WordText(5'000, 100, 2)));
    WriteHostFile(dir / "-b.txt", "a file whose name looks like an option");
    // The default method deflates the text, and an installer with deflated members needs a stub
    // with an installer record. MakeStub's plain one would not do here.
    const std::string stub = MakeStubWithRecord(dir);
    const std::string a = ShellQuote(dir / "a.txt");
    const std::string out = ShellQuote(dir / "out");
    const std::string s = ShellQuote(stub);
    ASSERT_EQ(Pack("build -o " + out + " --stub " + s + " --method store " + a).exitCode, 0);
    const std::string storedSetup = ReadHostFile(dir / "out");
    ASSERT_EQ(Pack("build -o " + out + " --stub " + s + " " + a).exitCode, 0);
    const std::string autoSetup = ReadHostFile(dir / "out");
    // The two reference installers have to differ. If they were equal, a case that lost its
    // --method would still match and prove nothing.
    ASSERT_NE(storedSetup, autoSetup) << "the text is deflated by default";
    // The expected installer is held by pointer, to either of the two strings above, so they must
    // outlive the table.
    struct Case {
        std::string arguments;  // each writes `out`
        const std::string* expected;
    };
    // The forms cover a value attached, after "=" or as the next word, long names cut short,
    // options behind the operands, -q and -o run together, and "--". Where --method is given twice
    // the later one wins: shrink and then store gives the stored installer.
    const Case cases[] = {
        {"build -o" + out + " --stub " + s + " " + a, &autoSetup},
        {"build --output=" + out + " --stub=" + s + " " + a, &autoSetup},
        {"build --output " + out + " --stub " + s + " " + a, &autoSetup},
        {"build --out " + out + " --st " + s + " --meth=store " + a, &storedSetup},
        {"build " + a + " -o " + out + " --stub " + s, &autoSetup},
        {"build " + a + " --method store --output=" + out + " -q --stub " + s, &storedSetup},
        {"build -qo " + out + " --stub " + s + " " + a, &autoSetup},
        {"build -o " + out + " --method shrink --method store --stub " + s + " " + a, &storedSetup},
        {"build -o " + out + " --stub " + s + " -- " + a, &autoSetup},
        {"build --quiet -o " + out + " --stub " + s + " " + a, &autoSetup},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        // Removed before each run, so that an installer left by the case before cannot pass for
        // this one's.
        std::filesystem::remove(dir / "out");
        CommandResult r = Pack(c.arguments);
        ASSERT_EQ(r.exitCode, 0) << r.errors;
        EXPECT_EQ(r.errors, "");
        // Compared inside EXPECT_TRUE, so a mismatch does not print two whole binary files.
        EXPECT_TRUE(ReadHostFile(dir / "out") == *c.expected);
    }
    // Options after operands work even where the environment asks getopt to stop at the first
    // operand.
    std::filesystem::remove(dir / "out");
    CommandResult strict = RunCommand("POSIXLY_CORRECT=1 " + ShellQuote(Sfxpack) + " build " + a +
                                      " -o " + out + " --stub " + s);
    ASSERT_EQ(strict.exitCode, 0) << strict.errors;
    EXPECT_TRUE(ReadHostFile(dir / "out") == autoSetup);

    // After "--" a word that looks like an option is a PATH (or the ARCHIVE) all the same.
    const std::string inDir = "cd " + ShellQuote(dir.path) + " && " + ShellQuote(Sfxpack);
    // Run from inside the directory so that the words themselves begin with "-"; a full path would
    // begin with "/" and test nothing. Here --zip must be taken as a PATH, and since no such file
    // exists the run has to fail on it by name.
    CommandResult r = RunCommand(inDir + " create --method store -- -out.qv -b.txt --zip");
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.errors.find("cannot read --zip"), std::string::npos) << r.errors;
    r = RunCommand(inDir + " create --method store -- -out.qv -b.txt");
    ASSERT_EQ(r.exitCode, 0) << r.errors;
    std::vector<ReadBackMember> members = ReadLocalHeaders(ReadHostFile(dir / "-out.qv"));
    ASSERT_EQ(members.size(), 1u);
    EXPECT_EQ(members[0].name, "-b.txt");
}

TEST(Sfxpack, HelpAndVersion) {
    CommandResult version = Pack("--version");
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.output, "sfxpack (TAVO Installation Utility) 2.00\n");
    EXPECT_EQ(version.errors, "");

    CommandResult general = Pack("--help");
    EXPECT_EQ(general.exitCode, 0);
    EXPECT_EQ(general.errors, "");
    EXPECT_EQ(Pack("-h").output, general.output);
    EXPECT_EQ(Pack("help").output, general.output);

    struct Case {
        std::string command;
        // These must match whole lines of the help, with two blanks in front and a newline behind.
        // A change to a usage line therefore has to be made in the command's help, the general
        // help and this table together.
        std::vector<std::string> lines;  // in its help, and (the forms) in the general help
        std::vector<std::string> options;
    };
    const Case cases[] = {
        {"create",
         {"sfxpack create [-q] [--method M] [--zip] [--no-modes] ARCHIVE PATH..."},
         {"--method=M", "--zip", "--no-modes", "-q, --quiet", "Info-ZIP unzip", "Python's zipfile",
          "shrink-or-store", "deflated members"}},
        {"build",
         {"sfxpack build -o SETUP [-q] [--stub STUB] [--product FILE] [--method M] [--no-modes] "
          "[--no-seal] PATH...",
          "sfxpack build -o SETUP [-q] [--stub STUB] [--product FILE] [--no-seal] --archive "
          "ARCHIVE"},
         {"-o, --output=SETUP", "--stub=STUB", "--product=FILE", "--method=M", "--archive=ARCHIVE",
          "--no-modes", "--no-seal", "-q, --quiet"}},
        {"list", {"sfxpack list [--names] [--long] FILE"}, {"--names", "--long"}},
        {"product", {"sfxpack product SETUP"}, {}},
        {"test", {"sfxpack test FILE"}, {}},
        {"verify", {"sfxpack verify FILE DIR"}, {}},
        {"stamp", {"sfxpack stamp STUB"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        CommandResult help = Pack(c.command + " --help");
        EXPECT_EQ(help.exitCode, 0);
        EXPECT_EQ(help.errors, "");
        EXPECT_TRUE(help.output.starts_with("Usage:\n  sfxpack " + c.command + " ")) << help.output;
        for (const std::string& line : c.lines) {
            EXPECT_NE(help.output.find("  " + line + "\n"), std::string::npos) << line;
            EXPECT_NE(general.output.find("  " + line + "\n"), std::string::npos) << line;
        }
        for (const std::string& option : c.options) {
            EXPECT_NE(help.output.find(option), std::string::npos) << option;
        }
        EXPECT_NE(help.output.find("-h, --help"), std::string::npos);
        EXPECT_NE(general.output.find("  " + c.command + " "), std::string::npos);
        // Every way to ask gives the same text, and --help wins over what comes after it.
        EXPECT_EQ(Pack(c.command + " -h").output, help.output);
        EXPECT_EQ(Pack("help " + c.command).output, help.output);
        // Two operands are too many for some of these commands, and the last option exists in
        // none. The run still succeeds, so --help takes effect before operands are counted and
        // before the words behind it are looked at.
        CommandResult late = Pack(c.command + " x y --help --no-such-option");
        EXPECT_EQ(late.exitCode, 0) << late.errors;
        EXPECT_EQ(late.output, help.output);
    }
}

TEST(Sfxpack, StampWritesTheStubsSizeIntoItsOneRecord) {
    TempDir dir;
    // The closing zero byte is part of the marker. The record made from it below starts at
    // 1048566, so ten of its bytes lie before the border at 1048576 and the rest after it. The
    // four EE bytes stand where the offset goes: the file is 1048598 bytes long, so two of the
    // bytes written must be zero, and any left unwritten would show.
    std::string marker = std::string("TAVO-PAYLOAD-OFFSET-v1:") + '\0';
    // A record right across the 1 MiB border of the scan's blocks is found like any other.
    std::string across = std::string((1 << 20) - 10, 'x') + marker + "\xEE\xEE\xEE\xEE" + "tail";
    WriteHostFile(dir / "across", across);
    ASSERT_EQ(Pack("stamp " + ShellQuote(dir / "across")).exitCode, 0);
    EXPECT_EQ(StampedValue(dir / "across"), across.size());
    // The number is written over the four bytes in place. A stamp that inserted or cut anything
    // would make the size it had just recorded wrong.
    EXPECT_EQ(ReadHostFile(dir / "across").size(), across.size());

    std::string small = MakeStub(dir);
    EXPECT_EQ(StampedValue(small), 1000u + 28 + 333);

    struct Case {
        std::string contents;
        std::string phrase;
    };
    // The second case holds two complete records, so stamp cannot know which one counts. The third
    // has the whole marker but only two of the four bytes behind it, and writing all four would
    // make the file longer.
    const Case cases[] = {
        {"no record at all", "0 times"},
        {marker + "1234" + marker + "1234", "2 times"},
        {"program" + marker + "12", "ends inside"},
    };
    for (const Case& c : cases) {
        WriteHostFile(dir / "bad", c.contents);
        ExpectError(Pack("stamp " + ShellQuote(dir / "bad")), 2, c.phrase);
        EXPECT_EQ(ReadHostFile(dir / "bad"), c.contents) << "a refused stub is left as it was";
    }
    ExpectError(Pack("stamp " + ShellQuote(dir / "missing")), 2, "cannot read");
}

TEST(Sfxpack, BuildPutsTheArchiveAtThePayloadOffsetAndSetsTheRunBit) {
    TempDir dir;
    // This stub has no installer record, so build has no room to write a seal into and can leave
    // the program bytes alone. With MakeStubWithRecord the comparisons against stubBytes below
    // would fail, because build seals by default.
    std::string stub = MakeStub(dir);
    std::string stubBytes = ReadHostFile(stub);
    std::filesystem::create_directories(dir / "product/docs");
    WriteHostFile(dir / "product/setup.cfg", "config");
    WriteHostFile(dir / "product/docs/readme.txt", ToString(WordText(30'000, 200, 7)));

    // Stored and shrunk members declare no method, so the stub is copied as it is.
    CommandResult r = Pack("build -o " + ShellQuote(dir / "SETUP") + " --stub " + ShellQuote(stub) +
                           " --method shrink-or-store " + ShellQuote(dir / "product"));
    ASSERT_EQ(r.exitCode, 0) << r.errors;
    std::string setup = ReadHostFile(dir / "SETUP");
    ASSERT_GT(setup.size(), stubBytes.size());
    EXPECT_EQ(setup.substr(0, stubBytes.size()), stubBytes);
    // The archive starts exactly at the stub's size, the number stamped into it, so cutting off
    // that many bytes must leave a readable archive.
    std::vector<ReadBackMember> members = ReadLocalHeaders(setup.substr(stubBytes.size()));
    ASSERT_EQ(members.size(), 2u);
    EXPECT_EQ(members[0].name, "docs/readme.txt");
    EXPECT_EQ(members[1].name, "setup.cfg");
    struct stat st;
    ASSERT_EQ(stat((dir / "SETUP").c_str(), &st), 0);
    EXPECT_NE(st.st_mode & S_IXUSR, 0u);

    // The same archive made by create and appended unchanged gives the same installer.
    ASSERT_EQ(Pack("create --method shrink-or-store " + ShellQuote(dir / "product.qv") + " " +
                   ShellQuote(dir / "product"))
                  .exitCode,
              0);
    r = Pack("build -o " + ShellQuote(dir / "SETUP2") + " --stub " + ShellQuote(stub) +
             " --archive " + ShellQuote(dir / "product.qv"));
    ASSERT_EQ(r.exitCode, 0) << r.errors;
    // With --archive the file is appended as it stands and not packed again, so the installer is
    // nothing but the two files end to end.
    EXPECT_EQ(ReadHostFile(dir / "SETUP2"), stubBytes + ReadHostFile(dir / "product.qv"));
    ASSERT_EQ(stat((dir / "SETUP2").c_str(), &st), 0);
    EXPECT_NE(st.st_mode & S_IXUSR, 0u);
}

TEST(Sfxpack, BuildTakesTheStubBesideItselfByDefault) {
    TempDir dir;
    std::filesystem::create_directories(dir / "bin");
    // The default stub is looked for beside the running program, so the test needs a copy of the
    // program in a directory of its own; otherwise it would pick up the stub of the build.
    std::filesystem::copy_file(Sfxpack, dir / "bin/sfxpack");
    std::filesystem::permissions(dir / "bin/sfxpack", std::filesystem::perms::owner_all);
    std::filesystem::rename(MakeStub(dir), dir / "bin/tavo-stub");
    WriteHostFile(dir / "a.txt", "a");
    // No --stub is given. The single byte in a.txt does not get smaller by deflating, so it is
    // stored, and this stub without an installer record is enough.
    CommandResult r = RunCommand(ShellQuote(dir / "bin/sfxpack") + " build -o " +
                                 ShellQuote(dir / "SETUP") + " " + ShellQuote(dir / "a.txt"));
    ASSERT_EQ(r.exitCode, 0) << r.errors;
    EXPECT_TRUE(ReadHostFile(dir / "SETUP").starts_with(ReadHostFile(dir / "bin/tavo-stub")));
    std::filesystem::remove(dir / "bin/tavo-stub");
    ExpectError(RunCommand(ShellQuote(dir / "bin/sfxpack") + " build -o " +
                           ShellQuote(dir / "SETUP") + " " + ShellQuote(dir / "a.txt")),
                2, "tavo-stub");
}

TEST(Sfxpack, BuildRefusesStubsAndArchivesItCannotUse) {
    TempDir dir;
    WriteHostFile(dir / "a.txt", "a");
    std::string stub = MakeStub(dir);
    // The offset in this file is still 1361 from the stamp, but the file has grown. An archive
    // appended to it would not lie where the installer looks for it.
    WriteHostFile(dir / "grown", ReadHostFile(stub) + "relinked without a new stamp");
    WriteHostFile(dir / "plain", "no record in here");
    ASSERT_EQ(Pack("create --zip " + ShellQuote(dir / "a.zip") + " " + ShellQuote(dir / "a.txt"))
                  .exitCode,
              0);
    const std::string setup = ShellQuote(dir / "SETUP");
    struct Case {
        std::string arguments;
        std::string phrase;
    };
    const Case cases[] = {
        {"--stub " + ShellQuote(dir / "grown") + " " + ShellQuote(dir / "a.txt"),
         "a stub of the wrong size"},
        {"--stub " + ShellQuote(dir / "plain") + " " + ShellQuote(dir / "a.txt"),
         "not an installer stub"},
        {"--stub " + ShellQuote(dir / "missing") + " " + ShellQuote(dir / "a.txt"), "cannot read"},
        {"--stub " + ShellQuote(stub) + " --archive " + ShellQuote(dir / "a.zip"),
         "not a QV archive"},
        {"--stub " + ShellQuote(stub) + " --archive " + ShellQuote(dir / "none.qv"), "cannot read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        ExpectError(Pack("build -o " + setup + " " + c.arguments), 2, c.phrase);
        EXPECT_FALSE(HostExists(dir / "SETUP"));
    }
    // Kept apart from the table because the output exists beforehand and has to survive. Its
    // stamped number still matching its size shows that it was neither cut nor added to.
    ExpectError(Pack("build -o " + ShellQuote(stub) + " --stub " + ShellQuote(stub) + " " +
                     ShellQuote(dir / "a.txt")),
                2, "overwrite its own input");
    EXPECT_EQ(StampedValue(stub), ReadHostFile(stub).size()) << "the stub survives";
}

TEST(Sfxpack, ProgressLineOnATerminalForWorkOfMoreThanASecond) {
    TempDir dir;
    // Shrinking 320 MiB of zeros takes a few seconds and writes a small archive; a sparse file
    // takes no disk space.
    ASSERT_EQ(RunCommand("truncate -s 320M " + ShellQuote(dir / "zeros.bin")).exitCode, 0);
    WriteHostFile(dir / "small.txt", "quick");
    const auto Create = [&](const std::string& options, const std::string& file) {
        return ShellQuote(Sfxpack) + " create " + options + " --method shrink " +
               ShellQuote(dir / "out.qv") + " " + ShellQuote(dir / file);
    };
    // script(1) runs the command on a pseudo-terminal and copies what it shows.
    const auto OnTerminal = [](const std::string& command) {
        // -q drops script's own messages, -e hands on the command's exit code and -c takes the
        // command as one argument, which is why it is quoted a second time over its quoted paths.
        // A pseudo-terminal merges both streams, so what went to stderr arrives in the output.
        return RunCommand("script -qec " + ShellQuote(command) + " /dev/null");
    };

    // Both commands that pack show the line: the archive alone, and an installer.
    const std::string build = ShellQuote(Sfxpack) + " build --method shrink -o " +
                              ShellQuote(dir / "setup") + " --stub " + ShellQuote(MakeStub(dir)) +
                              " " + ShellQuote(dir / "zeros.bin");
    for (const std::string& command : {Create("", "zeros.bin"), build}) {
        SCOPED_TRACE(command);
        CommandResult shown = OnTerminal(command);
        ASSERT_EQ(shown.exitCode, 0) << shown.output;
        const std::string& text = shown.output;
        EXPECT_EQ(text.find('\n'), std::string::npos) << "the line is rewritten, never ended";
        ASSERT_TRUE(text.starts_with("\r")) << text;
        // Every update returns to the line's start and writes a whole line of the same width.
        std::vector<std::string> lines;
        // Cuts the text at its carriage returns, with `at` resting on one each time round.
        // "\rAB\rCD\r" gives "AB", "CD" and an empty last piece, because the final return has
        // nothing behind it.
        for (std::size_t at = 0; at < text.size();) {
            std::size_t next = text.find('\r', at + 1);
            lines.push_back(text.substr(at + 1, next == std::string::npos ? next : next - at - 1));
            at = next == std::string::npos ? text.size() : next;
        }
        // Three is the least that can be right: one progress line, the blanks that wipe it and the
        // empty piece at the end. The indexes counted from the end below rely on it.
        ASSERT_GE(lines.size(), 3u) << text;
        // Leaves out the last two pieces, the blanks and the empty one, which are checked after
        // the loop. Adding to i, not subtracting from the size, keeps the unsigned arithmetic from
        // wrapping.
        for (std::size_t i = 0; i + 2 < lines.size(); ++i) {
            SCOPED_TRACE(lines[i]);
            EXPECT_NE(lines[i].find(" MiB of 320.0 MiB ("), std::string::npos);
            EXPECT_NE(lines[i].find("/s, "), std::string::npos);
            EXPECT_NE(lines[i].find(" left"), std::string::npos);
            // A line may be padded with blanks over a longer one before it; the next must cover
            // at least what this one wrote that is not blank.
            const std::size_t written = lines[i].find_last_not_of(' ') + 1;
            // A return moves the cursor but erases nothing. If 40 characters were followed by a
            // line of 38, the last two would stay on the screen.
            EXPECT_GE(lines[i + 1].size(), written) << "a shorter line leaves no rest";
        }
        // The end clears the line: blanks as wide as it, and the cursor back at its start.
        EXPECT_EQ(lines[lines.size() - 2], std::string(lines[lines.size() - 3].size(), ' '));
        EXPECT_EQ(lines.back(), "");
    }

    struct Case {
        std::string command;
        const char* why;
    };
    // The first case lasts long enough for a line but asks for quiet; the second could show one
    // but ends too soon. They are kept apart so that a failure tells which of the two rules broke.
    const Case silent[] = {
        {Create("-q", "zeros.bin"), "-q"},
        {Create("", "small.txt"), "work under a second"},
    };
    for (const Case& c : silent) {
        CommandResult r = OnTerminal(c.command);
        EXPECT_EQ(r.exitCode, 0) << c.why;
        EXPECT_EQ(r.output, "") << c.why;
    }
    // The same long run without -q and without a terminal. Its stderr goes to the test, so a
    // progress line shown there would end up in logs and in the output of scripts.
    CommandResult piped = RunCommand(Create("", "zeros.bin"));
    ASSERT_EQ(piped.exitCode, 0);
    EXPECT_EQ(piped.errors, "") << "nothing reaches a pipe";
}
