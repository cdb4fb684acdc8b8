// The end-to-end harness: one drive directory and one archive directory per test process, kept
// until the process ends.
#include "tests/support/extractrun.h"

#include <sys/stat.h>

#include <cstdlib>
#include <memory>

#include "installer/enginescreen.h"
#include "installer/exithandler.h"
#include "payload/extract.h"
#include "payload/pass.h"
#include "platform/headless.h"
#include "platform/program.h"
#include "screen/toolkit.h"
#include "screen/video.h"
#include "screen/windows.h"
#include "tests/support/fresh.h"

namespace {

// Both directories are null until PrepareExtraction makes them, and DriveC, OnDriveC, ArchiveFile
// and UseArchive dereference them unchecked, so it must run first.
struct HarnessState {
    std::unique_ptr<TempDir> drive;   // drive C:
    std::unique_ptr<TempDir> source;  // holds the installer file
    bool returned = false;            // ExtractPayload came back in the last run
};

HarnessState Harness;

// ExtractPayload as the main sequence runs it: a stop ends the program as stopped.
void ExtractAsInstaller() {
    try {
        ExtractPayload();
    } catch (const PassStop&) {
        // A stop that ends the program here leaves Harness.returned false, which is how
        // RunExtraction tells it from a normal return.
        AbandonInstall();
    }
    // A pass can come back and still be incomplete; it then counts as aborted although returned
    // becomes true.
    if (Request.Incomplete) InstallAborted = true;
    Harness.returned = true;
}

void InstallerBody() {
    SaveScreen(1);
    PreviousExitProc = InstallExitHandler(ExitHandler);
    ExtractAsInstaller();
}

}  // namespace

void PrepareExtraction() {
    Harness.drive = std::make_unique<TempDir>();
    Harness.source = std::make_unique<TempDir>();
    setenv("SFX_DRIVE_C", Harness.drive->path.c_str(), 1);
    setenv("TZ", "UTC", 1);
    // Changing TZ alone need not reach the C library's zone state; tzset makes it take up UTC.
    tzset();
    StartHeadless();
    InitScreenToolkit();
    // This replaces the whole Request, so UseArchive, which fills in the archive's path and
    // offset, has to come afterwards.
    Request = MakeRequest({.DestDir = "C:\\", .FrontEnd = &ScreenFrontEnd()});
    ASSERT_TRUE(BeginPass());
}

std::string DriveC() {
    return Harness.drive->path;
}

std::string OnDriveC(const std::string& relative) {
    return Harness.drive->path + "/" + relative;
}

std::string ArchiveFile() {
    return *Harness.source / "SETUP.EXE";
}

void UseArchive(const std::string& archive, std::size_t prefixLength) {
    WriteHostFile(ArchiveFile(), std::string(prefixLength, 'S') + archive);
    Request.ArchivePath = ArchiveFile();
    // With a prefix of 500 the archive's first byte lies at file position 500, counted from 0.
    Request.ArchiveOffset = static_cast<std::int32_t>(prefixLength);
}

ExtractionOutcome RunExtraction(bool asInstaller) {
    // Cleared for each run, or a run that ends early would still show the true of the one before.
    Harness.returned = false;
    int code = RunAsProgram(asInstaller ? InstallerBody : ExtractAsInstaller);
    return ExtractionOutcome{Harness.returned, code};
}

std::time_t StampTime(std::uint16_t date, std::uint16_t time) {
    DosStampFields unpacked = UnpackDosStamp(DosStamp{date, time});
    std::tm fields{};
    fields.tm_year = unpacked.year - 1900;
    fields.tm_mon = unpacked.month - 1;
    fields.tm_mday = unpacked.day;
    fields.tm_hour = unpacked.hour;
    fields.tm_min = unpacked.minute;
    fields.tm_sec = unpacked.seconds;
    // timegm reads the fields as UTC whatever TZ says. Date 4B2Ch, September 2017, goes in as
    // tm_year 117 and tm_mon 8.
    return timegm(&fields);
}

std::time_t ModTime(const std::string& hostPath) {
    struct stat st {};
    if (stat(hostPath.c_str(), &st) != 0) return static_cast<std::time_t>(-1);
    return st.st_mtime;
}

std::vector<std::string> BoxLinesAtKey(std::size_t key) {
    std::vector<std::string> lines;
    const auto& screens = HeadlessScreensAtKeys();
    if (key >= screens.size()) return lines;
    // Rows count from 1 and the vector from 0, so row 19 is element 18; substr(4, 72) keeps
    // columns 5 to 76.
    for (int row = 19; row <= 23; ++row) lines.push_back(screens[key][row - 1].substr(4, 72));
    return lines;
}

std::vector<std::string> BoxLines(const std::string& line1, const std::string& line2,
                                  const std::string& line3, const std::string& line4,
                                  const std::string& line5) {
    std::vector<std::string> lines;
    for (const std::string* text : {&line1, &line2, &line3, &line4, &line5}) {
        // WriteCentered starts at column 40 - length / 2; column 5 is the first kept here.
        std::string row(80, ' ');
        // Index 39 is column 40. A text of 15 characters starts at index 32, column 33. Texts must
        // stay under 80 characters, as at 80 the unsigned start would wrap; above 71 the cut below
        // trims them.
        row.replace(39 - text->size() / 2, text->size(), *text);
        lines.push_back(row.substr(4, 72));
    }
    return lines;
}

void ExpectStoppedWithBox(const ExtractionOutcome& outcome, std::size_t keysBefore,
                          const std::vector<std::string>& box, const std::string& what) {
    EXPECT_FALSE(outcome.returned) << what;
    EXPECT_EQ(outcome.exitCode, 0) << what;
    EXPECT_TRUE(InstallAborted) << what;
    // A differing count of keys read ends the check here, before the box is compared.
    ASSERT_EQ(HeadlessScreensAtKeys().size(), keysBefore + 1) << what;
    EXPECT_EQ(BoxLinesAtKey(keysBefore), box) << what;
}
