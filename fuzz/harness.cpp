// The shared set-up of the fuzz targets and the tidying after each run. State: whether the
// engine is set up, the scratch directory (removed when the process ends), the in-memory file
// that holds the archive of the current run, and two baselines that a run must return to: the
// operating-system memory in use after set-up (the two I/O buffers) and the lowest free file
// descriptor when the run began.
#include "fuzz/harness.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "installer/enginescreen.h"
#include "payload/pass.h"
#include "payload/stream.h"
#include "platform/console.h"
#include "platform/drives.h"
#include "platform/headless.h"
#include "platform/keycodes.h"
#include "platform/memory.h"
#include "platform/program.h"
#include "screen/keyboard.h"
#include "screen/toolkit.h"
#include "screen/video.h"
#include "screen/windows.h"

void FuzzCheck(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::fflush(stderr);
    std::abort();
}

namespace {

struct HarnessState {
    bool prepared = false;
    std::string scratch;            // host directory of everything the runs write
    int archiveFd = -1;             // the in-memory installer file
    std::size_t buffersInUse = 0;   // operating-system memory held by the two I/O buffers
    int lowestFreeDescriptor = -1;  // when the run began; a descriptor it leaks moves it up
};

HarnessState Harness;

// The key reader's idle hook: one Enter for every pass of its wait loop, so every box is
// answered and the script never runs dry while a key is awaited.
void AnswerWithEnter() {
    HeadlessPushKey(KeyEnter);
}

// The descriptor the next open would get.
int LowestFreeDescriptor() {
    int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (fd >= 0) close(fd);
    return fd;
}

// Removes the scratch directory when the process ends.
void RemoveScratch() {
    std::error_code ignored;
    std::filesystem::remove_all(Harness.scratch, ignored);
}

// A directory for the runs' files, in memory where the machine offers it.
std::string MakeScratch() {
    std::string pattern = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    pattern += "/tavo-fuzz-XXXXXX";
    FuzzCheck(mkdtemp(pattern.data()) != nullptr, "the scratch directory cannot be made");
    return pattern;
}

// Sets up the engine as the installer does before its first pass.
void PrepareEngine() {
    Harness.scratch = MakeScratch();
    std::atexit(RemoveScratch);
    std::error_code error;
    std::filesystem::create_directory(ScratchDriveC(), error);
    FuzzCheck(!error, "drive C: cannot be made");
    // The drive map is read at the first drive call, so drive C: is set before anything runs.
    setenv("SFX_DRIVE_C", ScratchDriveC().c_str(), 1);
    InitDrives();

    std::string reason;
    FuzzCheck(StartConsole(reason), "the headless console does not start");
    InitScreenToolkit();
    IdleHook = AnswerWithEnter;

    Harness.archiveFd = memfd_create("tavo-fuzz-archive", MFD_CLOEXEC);
    FuzzCheck(Harness.archiveFd >= 0, "the archive file cannot be made");
    Request = MakeRequest({.ArchivePath = "/proc/self/fd/" + std::to_string(Harness.archiveFd),
                           .ArchiveOffset = 0,
                           .FrontEnd = &ScreenFrontEnd()});
}

}  // namespace

void BeginRun() {
    if (!Harness.prepared) {
        Harness.prepared = true;
        PrepareEngine();
    }
    Harness.lowestFreeDescriptor = LowestFreeDescriptor();
}

std::string ScratchDriveC() {
    return Harness.scratch + "/C";
}

void UseArchiveBytes(std::string_view archive) {
    FuzzCheck(ftruncate(Harness.archiveFd, 0) == 0, "the archive file cannot be emptied");
    std::size_t done = 0;
    while (done < archive.size()) {
        ssize_t put = pwrite(Harness.archiveFd, archive.data() + done, archive.size() - done,
                             static_cast<off_t>(done));
        FuzzCheck(put > 0, "the archive file cannot be written");
        done += static_cast<std::size_t>(put);
    }
}

void BeginEnginePass() {
    FuzzCheck(BeginPass(), "the I/O buffers cannot be allocated");
    Harness.buffersInUse = ParagraphsInUse();
}

void QueueSpareEnters(std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) HeadlessPushKey(KeyEnter);
}

void EndRun(bool finished) {
    if (finished) {
        FuzzCheck(WindowDepth() == 0, "a finished run left a window open");
        FuzzCheck(Stream.PayloadFile.fd < 0, "a finished run left the archive open");
        FuzzCheck(Sink.OutFile.fd < 0, "a finished run left an output file open");
        FuzzCheck(ParagraphsInUse() == Harness.buffersInUse,
                  "a finished run holds operating-system memory beyond the I/O buffers");
    }
    while (WindowDepth() > 0) CloseWindow();
    EndPass();
    ClearFailure();
    HeadlessReset();
    Harness.buffersInUse = 0;
    FuzzCheck(ParagraphsInUse() == 0, "operating-system memory is held after the pass");
    FuzzCheck(PoolInUse() == 0, "pool memory is held with no window open");
    FuzzCheck(LowestFreeDescriptor() <= Harness.lowestFreeDescriptor, "a file descriptor leaked");
}
