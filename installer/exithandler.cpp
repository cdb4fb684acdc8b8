// The exit handler and the error report. Every end of the program runs ExitHandler once: it
// reports a pending run-time failure with the text of its code, or confirms a completed
// installation, then gives back the start-up video mode, the screen saved in slot 1 and
// blinking. State: InstallAborted (false at start, never cleared) and the handler that was
// installed before ExitHandler.
#include "installer/exithandler.h"

#include "installer/msgbox.h"
#include "installer/runafter.h"
#include "platform/console.h"
#include "screen/toolkit.h"
#include "screen/video.h"
#include "screen/windows.h"

bool InstallAborted = false;
ExitProc PreviousExitProc = nullptr;

namespace {

struct ErrorTextEntry {
    std::uint16_t code;  // run-time failure code
    const char* text;    // what the user is told
};

// Operating-system codes (1..18), input/output errors of the run-time layer (100..106),
// hardware errors (150..162) and fatal run-time errors (200..216).
constexpr ErrorTextEntry ErrorTexts[] = {
    {1, "Invalid function number."},
    {2, "File not found."},
    {3, "Path not found."},
    {4, "Too many open files."},
    {5, "File access denied."},
    {6, "Invalid file handle."},
    {12, "Invalid file access code."},
    {15, "Invalid drive number."},
    {16, "Cannot remove current directory."},
    {17, "Cannot rename across drives."},
    {18, "No more files."},
    {100, "Disk read error."},
    {101, "Disk write error."},
    {102, "File not assigned."},
    {103, "File not open."},
    {104, "File not open for input."},
    {105, "File not open for output."},
    {106, "Invalid numeric format."},
    {150, "Disk is write-protected."},
    {151, "Bad drive request struct length."},
    {152, "Drive not ready."},
    {154, "CRC error in data."},
    {156, "Disk seek error."},
    {157, "Unknown media type."},
    {158, "Sector Not Found."},
    {159, "Printer out of paper."},
    {160, "Device write fault."},
    {161, "Device read fault."},
    {162, "Hardware failure."},
    {200, "Division by zero."},
    {201, "Range check error."},
    {202, "Stack overflow error."},
    {203, "Heap overflow error."},
    {204, "Invalid pointer operation."},
    {205, "Floating point overflow."},
    {206, "Floating point underflow."},
    {207, "Invalid floating point operation."},
    {208, "Overlay manager not installed."},
    {209, "Overlay file read error."},
    {210, "Object not initialized."},
    {211, "Call to abstract method."},
    {212, "Stream registration error."},
    {213, "Collection index out of range."},
    {214, "Collection overflow error."},
    {215, "Arithmetic overflow error."},
    {216, "General Protection fault."},
};

static_assert(sizeof(ErrorTexts) / sizeof(ErrorTexts[0]) == 46);

// The text of a C++ failure that escaped the program, beside the table's own codes.
constexpr const char* UnexpectedFailureText = "Unexpected internal failure.";

constexpr std::uint8_t ScreenSlot = 1;  // the screen from before the run

// The handler's last word: the error box of a pending run-time failure, or the completion box
// of an installation that ran to its end. After Ctrl-Break the installation did not complete,
// whatever the flag says; and once nobody can answer the screen (the terminal's input ended, or
// a terminating signal came) no box is shown at all.
void ShowLastBox() {
    const bool anyoneThere = !ConsoleGone();
    if (FailurePending()) {
        std::string text = ErrorText(FailureCode());
        ClearFailure();
        SetExitCode(0);
        if (anyoneThere)
            MessageWait("Installation ERROR!!", "", text, "", "Press any key to abort..");
    } else if (!InstallAborted && anyoneThere && ConsoleEndReason() == ConsoleEnd::None) {
        MessageWait("", "Installation complete.", "", "Press any key to return to DOS", "");
        AskRunAfter();  // the program installed, when the product names one
    }
}

}  // namespace

// Has the last word on the screen at every end of the program, then restores the console. A
// key read in its box may end the program once more (Ctrl-C there): the screen is given back
// all the same before that end goes on.
void ExitHandler() {
    bool endedAgain = false;
    ProgramEnd again{0};
    try {
        ShowLastBox();
    } catch (const ProgramEnd& end) {
        endedAgain = true;
        again = end;
    }
    InstallExitHandler(PreviousExitProc);
    RestoreStartupVideo();
    RestoreScreen(ScreenSlot);
    DiscardScreen(ScreenSlot);
    BlinkOn();
    if (endedAgain) throw again;
}

std::string ErrorText(std::uint16_t code) {
    for (const ErrorTextEntry& entry : ErrorTexts) {
        if (entry.code == code) return entry.text;
    }
    if (code == UnexpectedFailure) return UnexpectedFailureText;
    return "";
}

// Shows the problem, waits for a key and ends the installation as stopped.
void FatalStop(const std::string& line1, const std::string& line2, const std::string& line3,
               const std::string& line4, const std::string& line5) {
    MessageWait(line1, line2, line3, line4, line5);
    InstallAborted = true;
    EndProgram(0);
}

void AbandonInstall() {
    InstallAborted = true;
    EndProgram(0);
}

// Attribute bit 7 selects a bright background.
void BlinkOff() {
    BiosSetBlink(false);
}

// Attribute bit 7 makes the character blink.
void BlinkOn() {
    BiosSetBlink(true);
}
