// The installer's run from start to end: the screen prepared, the product configuration, the
// destination dialogue with its two confirmations, the free-space question where the drive
// looks too small, then the installation passes, each of which hands the payload extraction
// the installer's own file, the destination and the masks.
#include "installer/sequence.h"

#include <cstdio>

#include "installer/config.h"
#include "installer/destination.h"
#include "installer/enginescreen.h"
#include "installer/exithandler.h"
#include "installer/licence.h"
#include "installer/lifecycle.h"
#include "installer/mainscreen.h"
#include "installer/msgbox.h"
#include "installer/record.h"
#include "installer/runafter.h"
#include "installer/sealcheck.h"
#include "payload/declaredmethods.h"
#include "payload/extract.h"
#include "payload/freespace.h"
#include "payload/pass.h"
#include "platform/codepage.h"
#include "platform/console.h"
#include "platform/drives.h"
#include "platform/program.h"
#include "screen/cursor.h"
#include "screen/toolkit.h"
#include "screen/video.h"
#include "screen/windows.h"

namespace {

bool ManifestOn();
std::string UpgradeLine();

// The destination of the installation, as a DOS path ending in "\".
std::string Destination() {
    const std::string root = std::string(1, Config.DefaultDrive) + ":\\";
    return Config.DefaultDir.empty() ? root : root + Config.DefaultDir + "\\";
}

// The request of a pass: the installer's own archive, every member, into the destination,
// reported through `front`.
void PrepareRequest(const EngineFrontEnd& front) {
    Request = MakeRequest({.ArchivePath = ArgZero(),
                           .DestDir = Destination(),
                           .FrontEnd = &front,
                           .DeclaredMethods = DeclaredMethodsOf(CurrentInstallerRecord())});
}

// Before the first write: where the destination's drive looks too small for the members, asks
// whether to install anyway; No ends the run as abandoned. Where they fit, nothing shows.
void ConfirmFreeSpace() {
    PrepareRequest(ScreenFrontEnd());
    if (!BeginPass()) return;  // the first pass says so
    const SpaceEstimate estimate = EstimateSpace();
    EndPass();
    if (estimate.enough) return;
    const std::string drive = std::string(1, Config.DefaultDrive) + ":";
    const std::string needs = estimate.bytesShort
                                  ? "Space needed: " + KilobyteText(estimate.bytesNeeded, true) +
                                        "    Space free: " + KilobyteText(estimate.bytesFree, false)
                                  : "Files needed: " + CountText(estimate.entriesNeeded) +
                                        "    Files free: " + CountText(estimate.entriesFree);
    if (!AskYesNo(false, "Not enough free space on drive " + drive + " for the installation.",
                  needs, "Install anyway?")) {
        AbandonInstall();
    }
}

// Runs one pass: the request, the buffers, the installation panel and the extraction. A pass
// the engine stops ends the installation as stopped.
void RunPass() {
    const std::string dest = Destination();
    const EngineFrontEnd& front = BeginInstallLife(dest, ScreenFrontEnd(), ManifestOn());
    PrepareRequest(front);
    if (!BeginPass()) {
        FatalStop("", "Not enough memory available to allocate I/O buffers!", "", "",
                  "...Press Any Key to Exit...");
    }

    const std::string* lines = Config.PanelLines;
    ShowInfoPanel(2, Config.PanelTitle, "", lines[0], lines[1], lines[2], lines[3], lines[4], "",
                  "");
    try {
        ExtractPayload();
    } catch (const PassStop&) {
        EndPass();
        FinishInstallLife(false);
        AbandonInstall();
    } catch (const ProgramEnd&) {
        // A run-time failure or Ctrl-Break: the member being written is given up before the
        // exit chain runs.
        EndPass();
        throw;
    }
    if (Request.Incomplete) InstallAborted = true;
    EndPass();
    const InstallLifeEnd ending = FinishInstallLife(true);
    if (ending.manifestError != 0) {
        MessageWait("",
                    "The list of the installed files could not be written:", ManifestPathIn(dest),
                    "", "Press any key to continue.");
    }
    if (ending.sound) OfferRunAfter(dest);
}

// Whether this installation writes a manifest (and so upgrades one found).
bool ManifestOn() {
    return ChosenLifeOptions().manifest && ManifestWanted();
}

// The second line of the confirmation box: the earlier version of the product found in the
// destination, which the installation will upgrade; empty when there is none.
std::string UpgradeLine() {
    if (!ManifestOn()) return "";
    Manifest earlier;
    if (ReadManifestIn(Destination(), earlier) != ManifestFound::Same) {
        return "";
    }
    return "Version " + earlier.Version + " found there will be upgraded.";
}

}  // namespace

void MainSequence() {
    PreviousExitProc = InstallExitHandler(ExitHandler);
    SaveScreen(1);
    ResetTextMode();
    CursorOff();
    BlinkOff();
    DrawMainScreen();
    Config.PassCount = LoadInstallConfig();
    RefuseDamagedInstaller();
    // Nothing is written before a licence the installer carries is accepted.
    if (!InstallerLicence().empty() && !AskLicence()) AbandonInstall();

    do {
        SelectDestination();
    } while (!AskYesNo(true, "Are the destination drive and path correct?", "",
                       "Selecting \"NO\" will allow you to re-enter the destination."));
    if (!AskYesNo(true, "Proceed with installation?", UpgradeLine(),
                  "Selecting \"NO\" will abort the installation.")) {
        AbandonInstall();
    }

    ConfirmFreeSpace();
    DrawStatusPanel();
    for (CurrentPass = 1; CurrentPass <= Config.PassCount; ++CurrentPass) RunPass();
    // Returning ends the program with exit code 0, through the exit chain like every end.
}

int RunInstaller() {
    StartProgramServices();
    InitDrives();  // the drive map as the environment and the directory give it at the start
    std::string reason;
    if (!StartConsole(reason)) {
        std::fprintf(stderr, "%s: %s\n", ShownName(InvokedName(), NameSet::Host).c_str(),
                     ShownName(reason, NameSet::Host).c_str());
        return 1;
    }
    InitScreenToolkit();
    int code = RunProgram(MainSequence);
    StopConsole();
    ReraiseEndingSignal();
    // The program installed, when the person chose to run it: with the terminal given back.
    RunChosenProgram(code);
    return code;
}
