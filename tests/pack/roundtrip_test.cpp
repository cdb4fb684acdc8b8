// Round trips through the installer's own extraction: files packed by sfxpack create (and by
// sfxpack build, behind a stub) come out of ExtractPayload byte for byte, under their names,
// with their dates, and with no box about a CRC or the decoder.
#include <gtest/gtest.h>
#include <sys/time.h>

#include <filesystem>

#include "decode/methods.h"
#include "payload/installerrecord.h"
#include "payload/pass.h"
#include "platform/headless.h"
#include "tests/pack/packdata.h"
#include "tests/support/extractrun.h"
#include "tests/support/fresh.h"

namespace {

// A file to pack: its path below the source directory and its contents.
struct SourceFile {
    std::string path;
    Bytes data;
    std::time_t modified;
};

// Varied files in a small tree, with dates that test the even-second rounding.
std::vector<SourceFile> SourceTree() {
    return {
        {"README.TXT", WordText(40'000, 400, 21), 1505242677},  // 2017-09-12 18:57:57 UTC
        {"BIN/TOOL.EXE", RecordBytes(300'000, 22), 1000000000},
        {"BIN/NOISE.DAT", NoiseBytes(60'000, 23), 1234567891},
        {"DATA/EMPTY.DAT", {}, 1600000000},
        {"DATA/ONE.DAT", {'x'}, 1600000001},
        {"DATA/ZEROS.DAT", Bytes(250'000, 0), 1600000002},
        {"DOCS/MANUAL.TXT", WordText(1'500'000, 25000, 24), 1700000003},
        {"DOCS/CAFÉ.TXT", ToBytes("caf\xC3\xA9 au lait\r\n"), 1700000004},
    };
}

// Writes the tree below `root` with its dates.
void WriteTree(const std::string& root, const std::vector<SourceFile>& files) {
    for (const SourceFile& f : files) {
        std::string host = root + "/" + f.path;
        std::filesystem::create_directories(std::filesystem::path(host).parent_path());
        WriteHostFile(host, ToString(f.data));
        struct timeval times[2] = {{f.modified, 0}, {f.modified, 0}};
        ASSERT_EQ(utimes(host.c_str(), times), 0);
    }
}

// Extracts the archive (behind `prefix` bytes) and expects every file back exactly.
void ExpectInstalledExactly(const std::string& archive, std::size_t prefix,
                            const std::vector<SourceFile>& files) {
    UseArchive(archive.substr(prefix), prefix);
    // As the installer sfxpack builds of it declares every method beyond stored and shrunk.
    Request.DeclaredMethods = DecodedMethods();
    ExtractionOutcome outcome = RunExtraction();
    ASSERT_TRUE(outcome.returned) << "the extraction stopped";
    EXPECT_EQ(HeadlessScreensAtKeys().size(), 0u) << "a box waited for a key";
    for (const SourceFile& f : files) {
        SCOPED_TRACE(f.path);
        std::string installed = OnDriveC(f.path);
        ASSERT_TRUE(HostExists(installed));
        EXPECT_TRUE(ReadHostFile(installed) == ToString(f.data));
        EXPECT_EQ(ModTime(installed), f.modified - f.modified % 2);
    }
}

const std::string Sfxpack = TAVO_SFXPACK;

}  // namespace

FRESH_TEST(RoundTrip, CreatedArchivesInstallByteExact) {
    PrepareExtraction();  // TZ=UTC here, and so in sfxpack below
    TempDir source;
    std::vector<SourceFile> files = SourceTree();
    WriteTree(source.path, files);
    for (const char* method : {"auto", "deflate", "xz", "shrink", "shrink-or-store", "store"}) {
        SCOPED_TRACE(method);
        std::string archive = source / (std::string(method) + ".qv");
        CommandResult r = RunCommand(ShellQuote(Sfxpack) + " create --method " + method + " " +
                                     ShellQuote(archive) + " " + ShellQuote(source.path));
        ASSERT_EQ(r.exitCode, 0) << r.errors;
        std::filesystem::remove_all(DriveC());
        std::filesystem::create_directory(DriveC());
        ExpectInstalledExactly(ReadHostFile(archive), 0, files);
    }
}

FRESH_TEST(RoundTrip, BuiltInstallerInstallsFromItsPayloadOffset) {
    PrepareExtraction();
    TempDir source;
    std::vector<SourceFile> files = SourceTree();
    WriteTree(source / "product", files);
    std::string stub = std::string(4096, '\x90') +
                       "TAVO-PAYLOAD-OFFSET-v1:" + std::string(5, '\0') + std::string(100, '\xC3') +
                       InstallerRecordMarker + '\0' + std::string(InstallerRecordRoom, '\0');
    WriteHostFile(source / "stub", stub);
    ASSERT_EQ(RunCommand(ShellQuote(Sfxpack) + " stamp " + ShellQuote(source / "stub")).exitCode,
              0);
    CommandResult r =
        RunCommand(ShellQuote(Sfxpack) + " build -o " + ShellQuote(source / "SETUP") + " --stub " +
                   ShellQuote(source / "stub") + " " + ShellQuote(source / "product"));
    ASSERT_EQ(r.exitCode, 0) << r.errors;
    ExpectInstalledExactly(ReadHostFile(source / "SETUP"), stub.size(), files);
}

FRESH_TEST(RoundTrip, ARunThatFillsTheTableDecodesAlikeEverywhere) {
    // One run defines a single chain of strings; once the table is nearly full its only leaf is
    // the code just written, so every string from then on ends one byte early and a clear
    // follows it. The installer's decoder and unzip's must both read that back exactly.
    PrepareExtraction();
    TempDir source;
    std::vector<SourceFile> files = {{"RUN.DAT", Bytes(33'000'000, 'r'), 1600000000}};
    WriteTree(source.path, files);
    for (const char* form : {"", "--zip "}) {
        CommandResult r =
            RunCommand(ShellQuote(Sfxpack) + " create --method shrink " + form +
                       ShellQuote(source / "run.arc") + " " + ShellQuote(source / "RUN.DAT"));
        ASSERT_EQ(r.exitCode, 0) << r.errors;
        if (std::string(form).empty()) {
            ExpectInstalledExactly(ReadHostFile(source / "run.arc"), 0, files);
        } else {
            CommandResult piped =
                RunCommand("unzip -p " + ShellQuote(source / "run.arc") + " RUN.DAT");
            EXPECT_EQ(piped.exitCode, 0) << piped.errors;
            EXPECT_TRUE(piped.output == ToString(files[0].data));
        }
    }
}
