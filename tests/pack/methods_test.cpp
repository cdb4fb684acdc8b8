// sfxpack's deflate and LZMA members as other readers see them, and the declaration of methods
// in the installers it builds: a --zip archive opens in unzip (deflate) and Python's zipfile
// (deflate and LZMA); an installer declares what its members need and nothing else, whether
// sfxpack packed them or took an archive whole.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "pack/recordfile.h"
#include "payload/declaredmethods.h"
#include "payload/installerrecord.h"
#include "tests/pack/packdata.h"
#include "tests/support/fresh.h"

namespace {

const std::string Sfxpack = TAVO_SFXPACK;
const std::string Stub = std::string(TAVO_BUILD_DIR) + "/tavo-stub";

CommandResult Pack(const std::string& arguments) {
    return RunCommand(ShellQuote(Sfxpack) + " " + arguments);
}

// A small tree: text that every method makes smaller, noise that none does, an empty file.
struct Tree {
    TempDir dir;
    std::string root = dir / "tree";
    Tree() {
        std::filesystem::create_directories(root);
        WriteHostFile(root + "/text.txt", ToString(WordText(120'000, 800, 5)));
        WriteHostFile(root + "/noise.bin", ToString(NoiseBytes(20'000, 6)));
        WriteHostFile(root + "/empty.dat", "");
    }
};

// The methods the installer at `path` declares.
std::vector<std::uint8_t> Declared(const std::string& path) {
    InstallerRecord record;
    EXPECT_NE(ReadInstallerRecordOf(path, record), InstallerRecordState::Damaged);
    return DeclaredMethodsOf(record);
}

}  // namespace

TEST(Methods, ZipOutputOpensInUnzipAndPythonsZipfile) {
    Tree t;
    for (const char* method : {"auto", "deflate", "xz"}) {
        SCOPED_TRACE(method);
        const std::string zip = t.dir / (std::string(method) + ".zip");
        ASSERT_EQ(Pack("create -q --zip --method " + std::string(method) + " " + ShellQuote(zip) +
                       " " + ShellQuote(t.root))
                      .exitCode,
                  0);
        // Debian's unzip has no LZMA; Python's zipfile reads both and checks each CRC-32.
        if (std::string(method) != "xz") {
            CommandResult tested = RunCommand("unzip -t " + ShellQuote(zip));
            EXPECT_EQ(tested.exitCode, 0) << tested.output;
        }
        CommandResult python = RunCommand(
            "python3 -c 'import sys, zipfile, pathlib\n"
            "z = zipfile.ZipFile(sys.argv[1])\n"
            "assert z.testzip() is None\n"
            "for i in z.infolist():\n"
            "    assert z.read(i) == (pathlib.Path(sys.argv[2]) / i.filename).read_bytes(), i\n"
            "print(sorted({i.compress_type for i in z.infolist()}))' " +
            ShellQuote(zip) + " " + ShellQuote(t.root));
        EXPECT_EQ(python.exitCode, 0) << python.errors;
        const std::string expected = std::string(method) == "xz"        ? "[0, 14]\n"
                                     : std::string(method) == "deflate" ? "[8]\n"
                                                                        : "[0, 8]\n";
        EXPECT_EQ(python.output, expected);
    }
}

TEST(Methods, AnInstallerDeclaresWhatItsMembersNeedAndNothingElse) {
    Tree t;
    struct Case {
        std::string options;
        std::vector<std::uint8_t> declared;
    };
    const Case cases[] = {
        {"", {8}},
        {"--method xz", {14}},
        {"--method shrink-or-store", {}},
        {"--method store", {}},
    };
    const std::string setup = t.dir / "setup";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        ASSERT_EQ(Pack("build -q --no-seal -o " + ShellQuote(setup) + " --stub " +
                       ShellQuote(Stub) + " " + c.options + " " + ShellQuote(t.root))
                      .exitCode,
                  0);
        EXPECT_EQ(Declared(setup), c.declared);
        // No declaration (and no seal) leaves the stub as it was, byte for byte.
        const std::string stub = ReadHostFile(Stub);
        EXPECT_EQ(ReadHostFile(setup).compare(0, stub.size(), stub) == 0, c.declared.empty());
        CommandResult check = RunCommand(ShellQuote(setup) + " --check");
        EXPECT_EQ(check.exitCode, 0) << check.errors;
    }
    // An archive taken whole declares the methods of its members.
    const std::string archive = t.dir / "tree.qv";
    ASSERT_EQ(
        Pack("create -q --method xz " + ShellQuote(archive) + " " + ShellQuote(t.root)).exitCode,
        0);
    ASSERT_EQ(Pack("build -q -o " + ShellQuote(setup) + " --stub " + ShellQuote(Stub) +
                   " --archive " + ShellQuote(archive))
                  .exitCode,
              0);
    EXPECT_EQ(Declared(setup), std::vector<std::uint8_t>{14});
    EXPECT_EQ(RunCommand(ShellQuote(setup) + " --check").exitCode, 0);
    // A stub with no installer record cannot be told: the build fails and leaves nothing.
    const std::string old = t.dir / "old-stub";
    WriteHostFile(old,
                  std::string(1000, '\x90') + "TAVO-PAYLOAD-OFFSET-v1:" + std::string(5, '\0'));
    ASSERT_EQ(Pack("stamp " + ShellQuote(old)).exitCode, 0);
    CommandResult refused = Pack("build -q -o " + ShellQuote(t.dir / "new") + " --stub " +
                                 ShellQuote(old) + " " + ShellQuote(t.root));
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_NE(refused.errors.find("installer record"), std::string::npos) << refused.errors;
    EXPECT_FALSE(HostExists(t.dir / "new"));
}
