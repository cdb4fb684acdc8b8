// sfxpack as a program: create and build from directory trees and files, member names and
// dates as the host gives them, the stub's PayloadOffset, and every error a user can run into,
// each with its one line on stderr and its exit code.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <filesystem>

#include "tests/pack/packdata.h"
#include "tests/support/fresh.h"

namespace {

const std::string Sfxpack = TAVO_SFXPACK;

CommandResult Pack(const std::string& arguments) {
    return RunCommand(ShellQuote(Sfxpack) + " " + arguments);
}

// Expects a failure with exactly one line on stderr that names the problem.
void ExpectError(const CommandResult& r, int exitCode, const std::string& phrase) {
    EXPECT_EQ(r.exitCode, exitCode) << r.errors;
    EXPECT_TRUE(r.errors.starts_with("sfxpack: ")) << r.errors;
    EXPECT_EQ(std::count(r.errors.begin(), r.errors.end(), '\n'), 1) << r.errors;
    EXPECT_NE(r.errors.find(phrase), std::string::npos)
        << "wanted \"" << phrase << "\" in " << r.errors;
}

void SetModified(const std::string& path, std::time_t when) {
    struct timeval times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(utimes(path.c_str(), times), 0);
}

// A stub as the build makes one: program bytes around a PayloadOffset record, then stamped.
std::string MakeStub(const TempDir& dir, const std::string& name = "stub") {
    std::string stub = std::string(1000, '\x90') +
                       "TAVO-PAYLOAD-OFFSET-v1:" + std::string(1, '\0') + std::string(4, '\0') +
                       std::string(333, '\xC3');
    WriteHostFile(dir / name, stub);
    CommandResult r = Pack("stamp " + ShellQuote(dir / name));
    EXPECT_EQ(r.exitCode, 0) << r.errors;
    return dir / name;
}

std::uint32_t StampedValue(const std::string& stub) {
    std::string bytes = ReadHostFile(stub);
    std::size_t at = bytes.find(std::string("TAVO-PAYLOAD-OFFSET-v1:") + '\0');
    if (at == std::string::npos || bytes.size() < at + 28) return 0;
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = v << 8 | static_cast<std::uint8_t>(bytes[at + 24 + static_cast<std::size_t>(i)]);
    return v;
}

}  // namespace

TEST(Sfxpack, CreateNamesDirectoryFilesRelativeInSortedOrder) {
    TempDir dir;
    std::filesystem::create_directories(dir / "tree/sub/deeper");
    std::filesystem::create_directories(dir / "tree/Upper");
    // Made out of order; byte order puts upper case and "-" before lower case.
    const char* files[] = {"tree/zeta.txt",    "tree/sub/deeper/x.bin", "tree/alpha.txt",
                           "tree/Upper/b.txt", "tree/sub/a.txt",        "tree/a-b.txt"};
    for (const char* f : files) WriteHostFile(dir / f, std::string("contents of ") + f);
    std::filesystem::create_directory_symlink(dir / "tree/sub", dir / "tree/zz-link");
    WriteHostFile(dir / "single.dat", "one file");

    CommandResult r = Pack("create --zip " + ShellQuote(dir / "out.zip") + " " +
                           ShellQuote(dir / "single.dat") + " " + ShellQuote(dir / "tree"));
    ASSERT_EQ(r.exitCode, 0) << r.errors;
    // The link to a directory is passed over, and says so; nothing else shows on stderr when it
    // is not a terminal.
    EXPECT_EQ(r.errors, "sfxpack: skipping " + dir / "tree/zz-link" + ": a link to a directory\n");
    CommandResult names = RunCommand("unzip -Z1 " + ShellQuote(dir / "out.zip"));
    EXPECT_EQ(
        names.output,
        "single.dat\nUpper/b.txt\na-b.txt\nalpha.txt\nsub/a.txt\nsub/deeper/x.bin\nzeta.txt\n");
    EXPECT_EQ(RunCommand("unzip -tq " + ShellQuote(dir / "out.zip")).exitCode, 0);
    EXPECT_EQ(RunCommand("unzip -p " + ShellQuote(dir / "out.zip") + " sub/deeper/x.bin").output,
              "contents of tree/sub/deeper/x.bin");
}

TEST(Sfxpack, AnOutputAmongTheFilesToPackIsRefusedAndEveryFileStays) {
    TempDir dir;
    std::filesystem::create_directories(dir / "tree");
    WriteHostFile(dir / "f.txt", "a file named twice");
    WriteHostFile(dir / "tree/a.txt", "a source file");
    WriteHostFile(dir / "tree/b.txt", "another");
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
    ExpectError(Pack("create " + ShellQuote(dir / "out.qv") + " " + ShellQuote(dir / "a.txt") +
                     " " + ShellQuote(dir / "huge.bin")),
                2, "4 GiB");
    EXPECT_EQ(ReadHostFile(dir / "out.qv"), "an earlier archive");
    std::filesystem::remove(dir / "huge.bin");
    // Nothing is left beside it either.
    std::size_t entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path)) {
        (void)entry;
        ++entries;
    }
    EXPECT_EQ(entries, 2u);
}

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
        {"", "QV", 1, 0},
        {"--method auto", "QV", 1, 0},
        {"--method=store", "QV", 0, 0},
        {"--method shrink --zip", "PK", 1, 1},
        {"--zip --method store", "PK", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        CommandResult r = Pack("create " + c.options + " " + ShellQuote(dir / "out") + " " +
                               ShellQuote(dir / "text.txt") + " " + ShellQuote(dir / "noise.bin"));
        ASSERT_EQ(r.exitCode, 0) << r.errors;
        std::string archive = ReadHostFile(dir / "out");
        EXPECT_EQ(archive.substr(0, 2), c.signature);
        std::vector<ReadBackMember> members = ReadLocalHeaders(archive);
        ASSERT_EQ(members.size(), 2u);
        EXPECT_EQ(members[0].method, c.textMethod);
        EXPECT_EQ(members[1].method, c.noiseMethod);
        if (c.signature == "PK") {
            EXPECT_EQ(RunCommand("unzip -tq " + ShellQuote(dir / "out")).exitCode, 0);
        }
    }
}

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
    EXPECT_EQ(members[0].name, "caf\x82.txt");
    EXPECT_EQ(members[1].name, "\x8E\x99\x9A\xAB.txt");
}

TEST(Sfxpack, DatesAreLocalTimeFrom1980WithEvenSeconds) {
    TempDir dir;
    struct Case {
        const char* zone;
        std::time_t when;
        std::uint16_t date;
        std::uint16_t time;
    };
    const auto Date = [](int y, int m, int d) {
        return static_cast<std::uint16_t>((y - 1980) << 9 | m << 5 | d);
    };
    const auto Time = [](int h, int m, int s) {
        return static_cast<std::uint16_t>(h << 11 | m << 5 | s / 2);
    };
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

TEST(Sfxpack, InputErrorsGiveOneLineAndLeaveNoArchive) {
    TempDir dir;
    WriteHostFile(dir / "good.txt", "good");
    std::filesystem::create_directories(dir / "evil");
    WriteHostFile(dir / "evil/..\\escape.txt", "x");
    std::filesystem::create_directories(dir / "rooted");
    WriteHostFile(dir / "rooted/\\root.txt", "x");
    std::filesystem::create_directories(dir / "drive");
    WriteHostFile(dir / "drive/C:boot.txt", "x");
    std::string longDir = dir / ("long/" + std::string(120, 'a') + "/" + std::string(120, 'b'));
    std::filesystem::create_directories(longDir);
    WriteHostFile(longDir + "/" + std::string(14, 'c') + ".txt", "x");  // 120+1+120+1+18 = 260
    std::filesystem::create_directories(dir / "hollow/empty");
    std::filesystem::create_directories(dir / "foreign");
    WriteHostFile(dir / "foreign/日本.txt", "x");
    // A sparse file of exactly 4 GiB takes no disk space and is refused before it is read.
    ASSERT_EQ(RunCommand("truncate -s 4G " + ShellQuote(dir / "huge.bin")).exitCode, 0);

    struct Case {
        std::string path;
        std::string phrase;
    };
    const Case cases[] = {
        {dir / "missing.txt", "cannot read"},
        {"/dev/null", "not a file or a directory"},
        {dir / "evil", "holds \"..\""},
        {dir / "rooted", "is absolute"},
        {dir / "drive", "is absolute"},
        {dir / "long", "longer than 255 bytes"},
        {dir / "foreign", "cannot be written in code page 437"},
        {dir / "huge.bin", "4 GiB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        for (const char* command : {"create ", "build -o "}) {
            std::string out = dir / "out";
            CommandResult r = Pack(command + ShellQuote(out) + " " +
                                   (std::string(command) == "create "
                                        ? ""
                                        : "--stub " + ShellQuote(MakeStub(dir)) + " ") +
                                   ShellQuote(dir / "good.txt") + " " + ShellQuote(c.path));
            ExpectError(r, 2, c.phrase);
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
    };
    const Case cases[] = {
        {"", "no command"},
        {"pack " + out + " " + a, "unknown command pack"},
        {"create " + out, "at least one PATH"},
        {"create --method deflate " + out + " " + a, "unknown method deflate"},
        {"create --level 9 " + out + " " + a, "unknown option --level"},
        {"create " + out + " " + a + " --method", "--method needs a value"},
        {"build " + a, "needs -o SETUP"},
        {"build -o " + out + " --archive " + a + " " + a, "not both"},
        {"list", "list takes one FILE"},
        {"verify " + a, "a FILE and a DIR"},
        {"stamp", "stamp takes one STUB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        CommandResult r = Pack(c.arguments);
        ExpectError(r, 2, c.phrase);
        EXPECT_NE(r.errors.find("sfxpack --help"), std::string::npos);
    }
    EXPECT_FALSE(HostExists(dir / "out"));
}

TEST(Sfxpack, HelpPrintsTheUsage) {
    CommandResult r = Pack("--help");
    EXPECT_EQ(r.exitCode, 0);
    for (const char* line :
         {"sfxpack create [--method store|shrink|auto] [--zip] ARCHIVE PATH...",
          "sfxpack build -o SETUP [--stub STUB] [--product FILE] [--method store|shrink|auto]\n"
          "                PATH...",
          "sfxpack build -o SETUP [--stub STUB] [--product FILE] --archive ARCHIVE",
          "sfxpack list [--names] [--long] FILE", "sfxpack product SETUP", "sfxpack test FILE",
          "sfxpack verify FILE DIR"}) {
        EXPECT_NE(r.output.find(line), std::string::npos) << line;
    }
    EXPECT_EQ(r.errors, "");
}

TEST(Sfxpack, StampWritesTheStubsSizeIntoItsOneRecord) {
    TempDir dir;
    std::string marker = std::string("TAVO-PAYLOAD-OFFSET-v1:") + '\0';
    // A record right across the 1 MiB border of the scan's blocks is found like any other.
    std::string across = std::string((1 << 20) - 10, 'x') + marker + "\xEE\xEE\xEE\xEE" + "tail";
    WriteHostFile(dir / "across", across);
    ASSERT_EQ(Pack("stamp " + ShellQuote(dir / "across")).exitCode, 0);
    EXPECT_EQ(StampedValue(dir / "across"), across.size());
    EXPECT_EQ(ReadHostFile(dir / "across").size(), across.size());

    std::string small = MakeStub(dir);
    EXPECT_EQ(StampedValue(small), 1000u + 28 + 333);

    struct Case {
        std::string contents;
        std::string phrase;
    };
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
    std::string stub = MakeStub(dir);
    std::string stubBytes = ReadHostFile(stub);
    std::filesystem::create_directories(dir / "product/docs");
    WriteHostFile(dir / "product/setup.cfg", "config");
    WriteHostFile(dir / "product/docs/readme.txt", ToString(WordText(30'000, 200, 7)));

    CommandResult r = Pack("build -o " + ShellQuote(dir / "SETUP") + " --stub " + ShellQuote(stub) +
                           " " + ShellQuote(dir / "product"));
    ASSERT_EQ(r.exitCode, 0) << r.errors;
    std::string setup = ReadHostFile(dir / "SETUP");
    ASSERT_GT(setup.size(), stubBytes.size());
    EXPECT_EQ(setup.substr(0, stubBytes.size()), stubBytes);
    std::vector<ReadBackMember> members = ReadLocalHeaders(setup.substr(stubBytes.size()));
    ASSERT_EQ(members.size(), 2u);
    EXPECT_EQ(members[0].name, "docs/readme.txt");
    EXPECT_EQ(members[1].name, "setup.cfg");
    struct stat st;
    ASSERT_EQ(stat((dir / "SETUP").c_str(), &st), 0);
    EXPECT_NE(st.st_mode & S_IXUSR, 0u);

    // The same archive made by create and appended unchanged gives the same installer.
    ASSERT_EQ(Pack("create " + ShellQuote(dir / "product.qv") + " " + ShellQuote(dir / "product"))
                  .exitCode,
              0);
    r = Pack("build -o " + ShellQuote(dir / "SETUP2") + " --stub " + ShellQuote(stub) +
             " --archive " + ShellQuote(dir / "product.qv"));
    ASSERT_EQ(r.exitCode, 0) << r.errors;
    EXPECT_EQ(ReadHostFile(dir / "SETUP2"), stubBytes + ReadHostFile(dir / "product.qv"));
    ASSERT_EQ(stat((dir / "SETUP2").c_str(), &st), 0);
    EXPECT_NE(st.st_mode & S_IXUSR, 0u);
}

TEST(Sfxpack, BuildTakesTheStubBesideItselfByDefault) {
    TempDir dir;
    std::filesystem::create_directories(dir / "bin");
    std::filesystem::copy_file(Sfxpack, dir / "bin/sfxpack");
    std::filesystem::permissions(dir / "bin/sfxpack", std::filesystem::perms::owner_all);
    std::filesystem::rename(MakeStub(dir), dir / "bin/tavo-stub");
    WriteHostFile(dir / "a.txt", "a");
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
    ExpectError(Pack("build -o " + ShellQuote(stub) + " --stub " + ShellQuote(stub) + " " +
                     ShellQuote(dir / "a.txt")),
                2, "overwrite its own input");
    EXPECT_EQ(StampedValue(stub), ReadHostFile(stub).size()) << "the stub survives";
}

TEST(Sfxpack, ProgressLineOnATerminalOnly) {
    TempDir dir;
    WriteHostFile(dir / "big.txt", ToString(WordText(1'000'000, 2000, 8)));
    const std::string command = ShellQuote(Sfxpack) + " create " + ShellQuote(dir / "out.qv") +
                                " " + ShellQuote(dir / "big.txt");
    // script(1) runs the command on a pseudo-terminal and copies what it shows.
    CommandResult onTerminal = RunCommand("script -qec " + ShellQuote(command) + " /dev/null");
    ASSERT_EQ(onTerminal.exitCode, 0) << onTerminal.output;
    std::size_t updates = 0;
    for (std::size_t at = onTerminal.output.find("%  big.txt"); at != std::string::npos;
         at = onTerminal.output.find("%  big.txt", at + 1)) {
        ++updates;
    }
    EXPECT_GE(updates, 3u) << onTerminal.output;
    EXPECT_NE(onTerminal.output.find("\r\033[K100%  big.txt"), std::string::npos)
        << onTerminal.output;
    EXPECT_TRUE(onTerminal.output.ends_with("\r\033[K")) << "the line is cleared at the end";
    CommandResult piped = RunCommand(command);
    ASSERT_EQ(piped.exitCode, 0);
    EXPECT_EQ(piped.errors, "");
}
