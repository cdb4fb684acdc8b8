// The build as a packager meets it. A tree of its own (TAVO_TREE_DIR) is configured with
// -DBUILD_TESTING=OFF while GoogleTest cannot be found, and built; the tests after it install
// that tree into prefixes, with cmake --install and with make install, and pack an installer
// with the installed sfxpack and its installed stub, also from a prefix moved elsewhere, and
// run make run on it. The manual pages are rendered by man where the machine has it, and checked
// against the options the programs' own help prints.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "payload/installerrecord.h"
#include "tests/support/hostfile.h"

namespace {

namespace fs = std::filesystem;

const std::string Source = TAVO_SOURCE_DIR;
const std::string Tree = TAVO_TREE_DIR;
const std::string Build = Tree + "/build";

// A command line run with none of the make variables of the make that may have started the
// tests, so that a nested build neither waits for nor feeds its job server.
CommandResult RunClean(const std::string& commandLine) {
    return RunCommand("unset MAKEFLAGS MFLAGS MAKELEVEL; " + commandLine);
}

// Every regular file below `dir`, relative to it, sorted.
std::vector<std::string> FilesBelow(const std::string& dir) {
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        if (entry.is_regular_file()) files.push_back(fs::relative(entry.path(), dir).string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

bool Executable(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && (st.st_mode & S_IXUSR) != 0 &&
           (st.st_mode & S_IXOTH) != 0;
}

const std::vector<std::string> InstalledFiles = {
    "bin/sfxpack",
    "libexec/tavo/tavo-stub",
    "share/man/man1/sfxpack.1",
    "share/man/man1/tavo-setup.1",
};

// Every long option ("--name") a help text names, without the leading dashes.
std::set<std::string> LongOptionsIn(const std::string& help) {
    std::set<std::string> names;
    const std::regex option("--([a-z][a-z0-9]*(-[a-z0-9]+)*)");
    for (std::sregex_iterator it(help.begin(), help.end(), option), end; it != end; ++it) {
        names.insert((*it)[1].str());
    }
    return names;
}

// The commands sfxpack's general help names: the first word of each line under "Commands:".
std::vector<std::string> SfxpackCommandsIn(const std::string& help) {
    std::vector<std::string> commands;
    std::size_t start = help.find("\nCommands:\n");
    if (start == std::string::npos) return commands;
    start += std::string("\nCommands:\n").size();
    while (start < help.size() && help[start] != '\n') {
        std::size_t end = help.find('\n', start);
        if (end == std::string::npos) end = help.size();
        std::size_t word = help.find_first_not_of(' ', start);
        std::size_t wordEnd = help.find(' ', word);
        if (word < end) commands.push_back(help.substr(word, std::min(wordEnd, end) - word));
        start = end + 1;
    }
    return commands;
}

// Whether the roff source, its comment lines left out, writes the long option `name` as a page
// writes it ("\-\-no\-modes" for --no-modes), followed by neither a letter, a digit nor a
// further "\-" that would make it a longer option's beginning.
bool PageNamesOption(const std::string& roff, const std::string& name) {
    std::string text;
    std::size_t start = 0;
    while (start < roff.size()) {
        std::size_t end = roff.find('\n', start);
        if (end == std::string::npos) end = roff.size();
        std::string line = roff.substr(start, end - start);
        if (!line.starts_with(".\\\"")) text += line + "\n";
        start = end + 1;
    }
    std::string written = "\\-\\-";
    for (char c : name) written += c == '-' ? std::string("\\-") : std::string(1, c);
    for (std::size_t at = text.find(written); at != std::string::npos;
         at = text.find(written, at + 1)) {
        const std::string after = text.substr(at + written.size(), 2);
        const bool longer =
            (!after.empty() && std::isalnum(static_cast<unsigned char>(after[0]))) ||
            after == "\\-";
        if (!longer) return true;
    }
    return false;
}

// Installs the tree into `prefix` with cmake --install and checks what lands there.
void InstallInto(const std::string& prefix) {
    CommandResult r = RunClean(ShellQuote(TAVO_CMAKE) + " --install " + ShellQuote(Build) +
                               " --prefix " + ShellQuote(prefix));
    ASSERT_EQ(r.exitCode, 0) << r.output << r.errors;
}

}  // namespace

TEST(ManPages, RenderWithoutWarnings) {
    if (RunCommand("command -v man").exitCode != 0) GTEST_SKIP() << "no man on this machine";
    for (const char* page : {"sfxpack.1", "tavo-setup.1"}) {
        SCOPED_TRACE(page);
        const std::string path = Source + "/man/" + page;
        // --warnings passes groff's warnings on; every one of them lands on stderr.
        CommandResult r = RunCommand("MANWIDTH=80 man --warnings -E UTF-8 -l " + ShellQuote(path));
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.errors, "");
        EXPECT_NE(r.output.find("NAME"), std::string::npos);
        for (const char* section : {"SYNOPSIS", "DESCRIPTION", "OPTIONS", "EXIT STATUS",
                                    "ENVIRONMENT", "FILES", "EXAMPLES", "SEE ALSO"}) {
            EXPECT_NE(r.output.find(std::string("\n") + section + "\n"), std::string::npos)
                << section;
        }
        // No line of the rendered page runs past the width it was set for.
        std::size_t start = 0;
        while (start < r.output.size()) {
            std::size_t end = r.output.find('\n', start);
            if (end == std::string::npos) end = r.output.size();
            std::string line = r.output.substr(start, end - start);
            std::size_t columns = 0;
            for (unsigned char c : line) columns += (c & 0xC0) != 0x80;
            EXPECT_LE(columns, 80u) << line;
            start = end + 1;
        }
    }
    // The drive map, the colour settings and TERM are the installer's environment.
    CommandResult setup =
        RunCommand("MANWIDTH=80 man -l " + ShellQuote(Source + "/man/tavo-setup.1"));
    for (const char* name : {"SFX_DRIVE_A", "SFX_COLORS", "NO_COLOR", "COLORTERM", "TERM"}) {
        EXPECT_NE(setup.output.find(name), std::string::npos) << name;
    }
}

TEST(ManPages, NameEveryLongOptionTheHelpNames) {
    // The installer's help names every option of its command line.
    CommandResult setup = RunCommand(ShellQuote(TAVO_SETUP_PATH) + " --help");
    ASSERT_EQ(setup.exitCode, 0) << setup.errors;
    const std::set<std::string> setupOptions = LongOptionsIn(setup.output);
    EXPECT_TRUE(setupOptions.contains("target")) << setup.output;
    const std::string setupPage = ReadHostFile(Source + "/man/tavo-setup.1");
    for (const std::string& name : setupOptions) {
        EXPECT_TRUE(PageNamesOption(setupPage, name)) << "tavo-setup(1) lacks --" << name;
    }

    // sfxpack's general help, and each command's own help that it names.
    const std::string sfxpack = ShellQuote(TAVO_SFXPACK);
    CommandResult general = RunCommand(sfxpack + " --help");
    ASSERT_EQ(general.exitCode, 0) << general.errors;
    std::set<std::string> packOptions = LongOptionsIn(general.output);
    const std::vector<std::string> commands = SfxpackCommandsIn(general.output);
    EXPECT_TRUE(std::find(commands.begin(), commands.end(), "build") != commands.end())
        << general.output;
    for (const std::string& command : commands) {
        SCOPED_TRACE(command);
        CommandResult help = RunCommand(sfxpack + " " + ShellQuote(command) + " --help");
        ASSERT_EQ(help.exitCode, 0) << help.errors;
        packOptions.merge(LongOptionsIn(help.output));
    }
    EXPECT_TRUE(packOptions.contains("output")) << "from build --help";
    const std::string packPage = ReadHostFile(Source + "/man/sfxpack.1");
    for (const std::string& name : packOptions) {
        EXPECT_TRUE(PageNamesOption(packPage, name)) << "sfxpack(1) lacks --" << name;
    }
}

// The shell blocks of the README section headed `heading`, in order, each its own string.
std::vector<std::string> ShellBlocksIn(const std::string& markdown, const std::string& heading) {
    std::vector<std::string> blocks;
    std::size_t start = markdown.find("\n" + heading + "\n");
    if (start == std::string::npos) return blocks;
    const std::size_t end = markdown.find("\n## ", start + 1);
    const std::string section = markdown.substr(start, end - start);
    for (std::size_t open = section.find("```sh\n"); open != std::string::npos;
         open = section.find("```sh\n", open)) {
        open += std::string("```sh\n").size();
        const std::size_t close = section.find("```\n", open);
        if (close == std::string::npos) break;
        blocks.push_back(section.substr(open, close - open));
        open = close;
    }
    return blocks;
}

TEST(Readme, BuildingAnInstallerRunsAsWritten) {
    // The example is followed literally in a scratch copy of the parts of the source tree it
    // reads, with build/ the build that made this test's sfxpack and stub.
    const std::string readme = ReadHostFile(Source + "/README.md");
    const std::vector<std::string> blocks =
        ShellBlocksIn(readme, "## Building an installer from your own files");
    ASSERT_EQ(blocks.size(), 2u) << "the files' example and the product file's";
    TempDir scratch;
    fs::create_symlink(fs::path(TAVO_SFXPACK).parent_path(), scratch / "build");
    fs::copy(Source + "/man", scratch / "man");
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        SCOPED_TRACE(blocks[i]);
        WriteHostFile(scratch / "example.sh", blocks[i]);
        // Each command must succeed; none may rely on a drive map the tester happens to have.
        CommandResult r = RunCommand("cd " + ShellQuote(scratch.path) +
                                     " && env -u SFX_DRIVE_C -u SFX_DRIVE_D bash -e example.sh");
        ASSERT_EQ(r.exitCode, 0) << r.output << r.errors;
        if (i == 0) {
            EXPECT_NE(r.output.find("3 members tested, 0 faults"), std::string::npos) << r.output;
            EXPECT_EQ(ReadHostFile(scratch / "my-drive/RA/README.TXT"), "Read me first.\r\n");
        } else {
            EXPECT_TRUE(r.output.ends_with("Acme Writer 1.5\nTAVO v2.00  Installation Utility\n"))
                << r.output;
            EXPECT_NE(r.output.find("directory = ACME\\WRITER"), std::string::npos) << r.output;
        }
    }
}

TEST(TreeWithoutTests, ConfiguresAndBuildsWithoutGoogleTest) {
    std::error_code ignored;
    fs::remove_all(Tree, ignored);
    fs::create_directories(Tree);
    // GTest_DIR points nowhere and the module search for GoogleTest is switched off, so a
    // configure that looked for it would fail.
    CommandResult configure =
        RunClean(ShellQuote(TAVO_CMAKE) + " -S " + ShellQuote(Source) + " -B " + ShellQuote(Build) +
                 " -DBUILD_TESTING=OFF -DGTest_DIR=" + ShellQuote(Tree + "/nowhere") +
                 " -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_BUILD_TYPE=Debug" +
                 " -DCMAKE_CXX_COMPILER=" + ShellQuote(TAVO_CXX) +
                 " -DCMAKE_MAKE_PROGRAM=" + ShellQuote(TAVO_MAKE));
    ASSERT_EQ(configure.exitCode, 0) << configure.output << configure.errors;
    const unsigned jobs = std::max(2u, std::thread::hardware_concurrency());
    CommandResult build = RunClean(ShellQuote(TAVO_CMAKE) + " --build " + ShellQuote(Build) +
                                   " -j " + std::to_string(jobs));
    ASSERT_EQ(build.exitCode, 0) << build.output << build.errors;
    for (const char* program : {"sfxpack", "tavo-stub", "tavo-setup"}) {
        EXPECT_TRUE(Executable(Build + "/" + program)) << program;
    }
    EXPECT_FALSE(HostExists(Build + "/tests")) << "no test was configured";
    EXPECT_FALSE(HostExists(Build + "/bench")) << "nor a benchmark";
    EXPECT_FALSE(HostExists(Build + "/CTestTestfile.cmake"));
    // A plain build leaves warnings warnings.
    EXPECT_NE(ReadHostFile(Build + "/CMakeCache.txt").find("TAVO_WERROR:BOOL=OFF"),
              std::string::npos);
}

TEST(TreeWithoutTests, InstallsIntoAPrefix) {
    const std::string prefix = Tree + "/prefix";
    std::error_code ignored;
    fs::remove_all(prefix, ignored);
    InstallInto(prefix);
    EXPECT_EQ(FilesBelow(prefix), InstalledFiles);
    EXPECT_TRUE(Executable(prefix + "/bin/sfxpack"));
    EXPECT_TRUE(Executable(prefix + "/libexec/tavo/tavo-stub"));
    // The stub arrives byte for byte as the build stamped it.
    EXPECT_TRUE(ReadHostFile(prefix + "/libexec/tavo/tavo-stub") ==
                ReadHostFile(Build + "/tavo-stub"));
    for (const char* page : {"sfxpack.1", "tavo-setup.1"}) {
        EXPECT_EQ(ReadHostFile(prefix + "/share/man/man1/" + page),
                  ReadHostFile(Source + "/man/" + page));
    }

    // make install is the same installation.
    const std::string made = Tree + "/made";
    fs::remove_all(made, ignored);
    CommandResult r =
        RunClean("cd " + ShellQuote(Source) + " && " + ShellQuote(TAVO_MAKE) +
                 " install BUILD=" + ShellQuote(Build) + " PREFIX=" + ShellQuote(made));
    ASSERT_EQ(r.exitCode, 0) << r.output << r.errors;
    EXPECT_EQ(r.output.find("Entering directory"), std::string::npos) << r.output;
    ASSERT_EQ(FilesBelow(made), InstalledFiles);
    for (const std::string& file : InstalledFiles) {
        EXPECT_TRUE(ReadHostFile(made + "/" + file) == ReadHostFile(prefix + "/" + file)) << file;
    }
}

TEST(TreeWithoutTests, InstalledSfxpackBuildsOnItsInstalledStub) {
    TempDir scratch;
    InstallInto(scratch / "prefix");
    WriteHostFile(scratch / "README.TXT", "Installed from a prefix.\r\n");
    fs::create_directories(scratch / "docs");
    WriteHostFile(scratch / "docs/GUIDE.TXT", std::string(20'000, 'g'));
    const std::string stub = ReadHostFile(scratch / "prefix/libexec/tavo/tavo-stub");
    // Where it was installed, and moved as a whole to another place.
    fs::create_directories(scratch / "moved/to");
    fs::copy(scratch / "prefix", scratch / "moved/to/usr", fs::copy_options::recursive);
    for (const std::string& prefix : {scratch / "prefix", scratch / "moved/to/usr"}) {
        SCOPED_TRACE(prefix);
        const std::string sfxpack = ShellQuote(prefix + "/bin/sfxpack");
        const std::string setup = scratch / "my-setup";
        CommandResult r =
            RunCommand(sfxpack + " build -o " + ShellQuote(setup) + " " +
                       ShellQuote(scratch / "README.TXT") + " " + ShellQuote(scratch / "docs"));
        ASSERT_EQ(r.exitCode, 0) << r.errors;
        const std::string built = ReadHostFile(setup);
        ASSERT_GT(built.size(), stub.size());
        // The installed stub comes first; the copy's installer record (the room behind its
        // marker) holds the seal and declares the deflate members this build packs.
        const std::string marker(InstallerRecordMarker, InstallerRecordMarkerSize);
        ASSERT_NE(stub.find(marker), std::string::npos);
        const std::size_t room = stub.find(marker) + marker.size();
        const std::size_t after = room + InstallerRecordRoom;
        EXPECT_TRUE(built.compare(0, room, stub, 0, room) == 0) << "the installed stub comes first";
        EXPECT_TRUE(built.compare(after, stub.size() - after, stub, after) == 0)
            << "the installed stub comes first";
        EXPECT_NE(built.compare(room, InstallerRecordRoom, stub, room, InstallerRecordRoom), 0)
            << "the record is filled";
        r = RunCommand(sfxpack + " test " + ShellQuote(setup));
        EXPECT_EQ(r.exitCode, 0) << r.output << r.errors;
        r = RunCommand(sfxpack + " list " + ShellQuote(setup));
        EXPECT_NE(r.output.find("GUIDE.TXT"), std::string::npos) << r.output;
        // The installer runs: with no terminal it says so in one line and ends with 1.
        r = RunCommand(ShellQuote(setup));
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.errors.find("must both be a terminal"), std::string::npos) << r.errors;
        fs::remove(setup);
    }
    // Without its stub it names the places it looked.
    fs::remove(scratch / "moved/to/usr/libexec/tavo/tavo-stub");
    CommandResult r =
        RunCommand(ShellQuote(scratch / "moved/to/usr/bin/sfxpack") + " build -o " +
                   ShellQuote(scratch / "none") + " " + ShellQuote(scratch / "README.TXT"));
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.errors.find(scratch / "moved/to/usr/libexec/tavo/tavo-stub"), std::string::npos)
        << r.errors;
    EXPECT_FALSE(HostExists(scratch / "none"));
}

TEST(TreeWithoutTests, MakeRunBuildsWhatItRunsQuietly) {
    // The installer must be packed again; make run shows none of that work.
    std::filesystem::remove(Build + "/tavo-setup");
    CommandResult r = RunClean("cd " + ShellQuote(Source) + " && " + ShellQuote(TAVO_MAKE) +
                               " run BUILD=" + ShellQuote(Build));
    // Nothing was installed, so make run does not say that files are below the drive.
    EXPECT_EQ(r.output,
              "Building the TAVO installer (sfxpack, the stub, tavo-setup)...\nDrive C: is " +
                  Build + "/drive-c; nothing was installed.\n");
    // With no terminal the installer says so, and make passes its failure on.
    EXPECT_NE(r.errors.find("tavo-setup: standard input and output must both be a terminal"),
              std::string::npos)
        << r.errors;
    EXPECT_NE(r.exitCode, 0);
    EXPECT_EQ(r.errors.find("Entering directory"), std::string::npos) << r.errors;
    EXPECT_TRUE(Executable(Build + "/tavo-setup"));
    EXPECT_TRUE(HostIsDir(Build + "/drive-c"));
}
