// The exit handler at every end of the program: the box it shows (or not), the exit code, and
// the start-up screen and blinking given back; the earlier handler runs after it. Each run
// starts as the main sequence does: ExitHandler installed in front of the handler already
// there, the start-up screen saved into slot 1, blinking off, the screen drawn over.
#include "installer/exithandler.h"

#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/headless.h"
#include "platform/program.h"
#include "screen/direct.h"
#include "screen/keyboard.h"
#include "screen/toolkit.h"
#include "screen/video.h"
#include "screen/windows.h"
#include "tests/support/extractrun.h"
#include "tests/support/fresh.h"

namespace {

struct RunRecord {
    std::vector<std::string> startScreen;  // the screen before the installer drew anything
    std::string trace;                     // what the earlier handler saw when it ran
    void (*ending)() = nullptr;            // how the run ends
};

RunRecord Record;

void EarlierHandler() {
    Record.trace += GridText() == Record.startScreen ? "restored;" : "not restored;";
    Record.trace += Console.blink ? "blinking;" : "not blinking;";
    Record.trace += SavedSlotCount() == 0 ? "slot freed;" : "slot kept;";
}

void InstallerRun() {
    PreviousExitProc = InstallExitHandler(ExitHandler);
    SaveScreen(1);
    BlinkOff();
    FillArea(1, 1, 80, 25, 7, 8, '#');
    Record.ending();
}

// Runs the installer's start and then `ending`; returns the exit code.
int RunInstallerEnd(void (*ending)()) {
    StartHeadless();
    InitScreenToolkit();
    WriteAt(1, 5, 7, 0, "C:\\> the shell's screen before the installer");
    Record.startScreen = GridText();
    InstallExitHandler(EarlierHandler);
    Record.ending = ending;
    return RunAsProgram(InstallerRun);
}

const char* const Restored = "restored;blinking;slot freed;";

}  // namespace

FRESH_TEST(ExitHandler, ANormalEndConfirmsTheInstallationAndGivesTheScreenBack) {
    HeadlessPushKey(13);
    int code = RunInstallerEnd([] {});
    EXPECT_EQ(code, 0);
    ASSERT_EQ(HeadlessScreensAtKeys().size(), 1u);
    EXPECT_EQ(BoxLinesAtKey(0),
              BoxLines("", "Installation complete.", "", "Press any key to return to DOS", ""));
    EXPECT_EQ(Record.trace, Restored) << "the earlier handler runs after the restore";
    EXPECT_EQ(GridText(), Record.startScreen);
}

TEST(ExitHandler, ARunTimeFailureIsReportedWithItsTextAndExitCodeZero) {
    // How the run fails: RunError with the code, or a C++ exception that escapes the program.
    enum Failure { Raised, NoMemory, Exception };
    struct Case {
        std::uint16_t code;
        bool aborted;  // a failure is reported even after the installation was abandoned
        const char* text;
        Failure failure = Raised;
    };
    static const Case cases[] = {{101, false, "Disk write error."},
                                 {6, true, "Invalid file handle."},
                                 {153, false, ""},
                                 {0x4000, false, ""},
                                 {203, false, "Heap overflow error.", NoMemory},
                                 {230, false, "Unexpected internal failure.", Exception}};
    static const Case* current = nullptr;
    for (const Case& c : cases) {
        // Each case needs its own process: the console and the exit chain live once.
        current = &c;
        RunFresh([] {
            HeadlessPushKey(' ');
            int code = RunInstallerEnd([] {
                InstallAborted = current->aborted;
                if (current->failure == NoMemory) throw std::bad_alloc();
                if (current->failure == Exception) throw std::runtime_error("escaped");
                RunError(current->code);
            });
            EXPECT_EQ(code, 0) << current->code;
            EXPECT_FALSE(FailurePending());
            ASSERT_EQ(HeadlessScreensAtKeys().size(), 1u) << current->code;
            EXPECT_EQ(BoxLinesAtKey(0), BoxLines("Installation ERROR!!", "", current->text, "",
                                                 "Press any key to abort.."))
                << current->code;
            EXPECT_EQ(Record.trace, Restored);
        });
    }
}

FRESH_TEST(ExitHandler, AnAbandonedRunShowsNoBox) {
    HeadlessPushKey(13);
    int code = RunInstallerEnd([] { AbandonInstall(); });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(InstallAborted);
    EXPECT_TRUE(HeadlessScreensAtKeys().empty());
    EXPECT_EQ(HeadlessPending(), 1u) << "no key was read";
    EXPECT_EQ(Record.trace, Restored);
    EXPECT_EQ(GridText(), Record.startScreen);
}

FRESH_TEST(ExitHandler, AFatalStopShowsOnlyItsOwnBox) {
    HeadlessPushKey(13);
    HeadlessPushKey(13);
    int code = RunInstallerEnd(
        [] { FatalStop("", "Something is wrong!", "", "", "...Press Any Key to Exit..."); });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(InstallAborted);
    ASSERT_EQ(HeadlessScreensAtKeys().size(), 1u);
    EXPECT_EQ(BoxLinesAtKey(0),
              BoxLines("", "Something is wrong!", "", "", "...Press Any Key to Exit..."));
    EXPECT_EQ(Record.trace, Restored);
}

FRESH_TEST(ExitHandler, CtrlBreakEndsWith255AndNoCompletionBox) {
    HeadlessPushBreak();
    HeadlessPushKey(13);
    int code = RunInstallerEnd([] { GetKey(); });
    EXPECT_EQ(code, 255);
    EXPECT_TRUE(HeadlessScreensAtKeys().empty());
    EXPECT_EQ(Record.trace, Restored);
    EXPECT_EQ(GridText(), Record.startScreen);
}

FRESH_TEST(ExitHandler, CtrlBreakInTheLastBoxStillGivesTheScreenBack) {
    HeadlessPushKey(13);  // the run's own key
    HeadlessPushBreak();  // Ctrl-C at the completion box
    int code = RunInstallerEnd([] { GetKey(); });
    EXPECT_EQ(code, 255);
    ASSERT_EQ(HeadlessScreensAtKeys().size(), 1u);
    EXPECT_EQ(Record.trace, Restored);
    EXPECT_EQ(GridText(), Record.startScreen);
}

FRESH_TEST(ExitHandler, LostInputShowsNoBoxAndGivesTheScreenBack) {
    // The terminal's input ends at a prompt: nobody can answer a box any more.
    HeadlessPushEnd();
    int code = RunInstallerEnd([] { GetKey(); });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(HeadlessScreensAtKeys().empty());
    EXPECT_EQ(Record.trace, Restored);
    EXPECT_EQ(GridText(), Record.startScreen);
}

FRESH_TEST(ExitHandler, AFailureAfterTheInputEndedIsClearedWithoutABox) {
    HeadlessPushEnd();
    int code = RunInstallerEnd([] {
        MouseButtons();  // takes the end of input without ending the program
        ASSERT_TRUE(ConsoleGone());
        RunError(101);
    });
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(FailurePending());
    EXPECT_TRUE(HeadlessScreensAtKeys().empty());
    EXPECT_EQ(Record.trace, Restored);
}

TEST(ErrorText, GivesTheTableTextsAndNothingForOtherCodes) {
    struct Case {
        std::uint16_t code;
        const char* text;
    };
    const Case cases[] = {
        {1, "Invalid function number."},
        {18, "No more files."},
        {12, "Invalid file access code."},
        {100, "Disk read error."},
        {103, "File not open."},
        {106, "Invalid numeric format."},
        {150, "Disk is write-protected."},
        {152, "Drive not ready."},
        {158, "Sector Not Found."},
        {162, "Hardware failure."},
        {200, "Division by zero."},
        {216, "General Protection fault."},
        {0, ""},
        {7, ""},
        {19, ""},
        {99, ""},
        {107, ""},
        {153, ""},
        {155, ""},
        {163, ""},
        {199, ""},
        {217, ""},
        {65535, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(ErrorText(c.code), c.text) << c.code;
}
