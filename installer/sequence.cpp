// The installer's run from start to end: the screen prepared, the product configuration, the
// destination dialogue with its two confirmations, then the installation passes, each of which
// hands the payload extraction the installer's own file, the destination and the masks.
#include "installer/sequence.h"

#include <cstdio>

#include "installer/config.h"
#include "installer/destination.h"
#include "installer/enginescreen.h"
#include "installer/exithandler.h"
#include "installer/mainscreen.h"
#include "installer/msgbox.h"
#include "payload/extract.h"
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

// Runs one pass: the request, the buffers, the installation panel and the extraction. A pass
// the engine stops ends the installation as stopped.
void RunPass() {
    const std::string root = std::string(1, Config.DefaultDrive) + ":\\";
    Request =
        MakeRequest({.ArchivePath = ArgZero(),
                     .DestDir = Config.DefaultDir.empty() ? root : root + Config.DefaultDir + "\\",
                     .FrontEnd = &ScreenFrontEnd()});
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
        AbandonInstall();
    }
    if (Request.Incomplete) InstallAborted = true;
    EndPass();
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

    do {
        SelectDestination();
    } while (!AskYesNo(true, "Are the destination drive and path correct?", "",
                       "Selecting \"NO\" will allow you to re-enter the destination."));
    if (!AskYesNo(true, "Proceed with installation?", "",
                  "Selecting \"NO\" will abort the installation.")) {
        AbandonInstall();
    }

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
    return code;
}
