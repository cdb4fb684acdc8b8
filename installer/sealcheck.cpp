// The installer's check of its own seal. State: none; each call reads the installer record in
// force and the file once. The archive is read in SealBlockSize blocks through the DOS file
// services, so a read error is the run-time failure every read of the payload raises.
#include "installer/sealcheck.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "installer/exithandler.h"
#include "installer/mainscreen.h"
#include "installer/progress.h"
#include "installer/record.h"
#include "payload/stream.h"
#include "platform/codepage.h"
#include "platform/dosfile.h"
#include "platform/exitcodes.h"
#include "platform/program.h"
#include "screen/windows.h"

namespace {

constexpr auto SlowCheck = std::chrono::milliseconds(500);
constexpr std::uint8_t CheckScreenSlot = 2;  // the screen under the action line while it shows

}  // namespace

SealVerdict CheckOwnSeal(const std::function<void()>& slow) {
    PayloadSeal seal;
    SealVerdict verdict = SealVerdict::Unsealed;
    if (!RecordedSeal(CurrentInstallerRecord(), CurrentInstallerRecordState(), seal, verdict))
        return verdict;
    DosFile file;
    OpenArgZero(file, ArgZero());
    if (file.fd < 0 || IoResult() != 0) RunError(DosDiskReadError);
    const std::int64_t size = FileSizeOf(file);
    const std::int64_t start = PayloadOffset();
    const std::uint64_t archiveSize =
        size > start ? static_cast<std::uint64_t>(size - start) : std::uint64_t{0};
    SeekFile(file, start);
    const auto began = std::chrono::steady_clock::now();
    bool told = false;
    verdict = CheckSeal(
        seal, archiveSize,
        [&file](std::uint8_t* into, std::size_t count) {
            return static_cast<std::size_t>(
                ReadBlock(file, into, static_cast<std::uint32_t>(count)));
        },
        [&](std::uint64_t) {
            if (told || !slow || std::chrono::steady_clock::now() - began < SlowCheck) return;
            told = true;
            slow();
        });
    CloseFile(file);
    IoResult();
    return verdict;
}

void RefuseDamagedInstaller() {
    bool shown = false;
    const SealVerdict verdict = CheckOwnSeal([&shown] {
        SaveScreen(CheckScreenSlot);
        DrawStatusPanel();
        ShowAction("Checking the installation file...");
        shown = true;
    });
    if (shown) {
        RestoreScreen(CheckScreenSlot);
        DiscardScreen(CheckScreenSlot);
    }
    if (SealBroken(verdict)) {
        FatalStop("", "The installation file is damaged or incomplete!", "",
                  "Nothing was installed.", "...Press Any Key to Exit...");
    }
}

int CommandLineSealCheck(const std::string& program, bool say) {
    SealVerdict verdict = SealVerdict::Unsealed;
    RunProgram([&verdict] { verdict = CheckOwnSeal(); });
    if (FailurePending()) {
        // Memory that runs out while the seal is read is named as such, not as a failed read.
        if (FailureCode() == HeapOverflowFailure) {
            ClearFailure();
            std::fprintf(stderr, "%s: not enough memory\n", program.c_str());
            return ExitNoMemory;
        }
        const int error = FailureHostError();
        ClearFailure();
        std::fprintf(stderr, "%s: cannot read %s: %s\n", program.c_str(),
                     ShownName(ArgZero(), NameSet::Host).c_str(),
                     std::strerror(error != 0 ? error : EIO));
        return ExitDamaged;
    }
    if (SealBroken(verdict)) {
        std::fprintf(stderr,
                     "%s: the installation file is damaged or incomplete (%s); nothing was "
                     "installed\n",
                     program.c_str(), SealVerdictText(verdict).c_str());
        return ExitDamaged;
    }
    if (say && verdict == SealVerdict::Holds) {
        std::printf("%s: %s\n", program.c_str(), SealVerdictText(verdict).c_str());
    }
    return ExitOk;
}
