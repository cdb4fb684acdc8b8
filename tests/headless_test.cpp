// The headless console's script: one event per poll, the end of input once a waiting program
// finds the script used up, and a held mouse button let go at the script's end.
#include "platform/headless.h"

#include "platform/console.h"
#include "platform/program.h"
#include "screen/keyboard.h"
#include "screen/toolkit.h"
#include "screen/video.h"
#include "tests/support/fresh.h"

FRESH_TEST(HeadlessScript, AClickAsTheLastEventIsStillAnswered) {
    StartHeadless();
    InitScreenToolkit();
    HeadlessPushButtons(1);
    HeadlessPushButtons(0);
    EXPECT_EQ(GetKey(), KeyLeftClick);
    EXPECT_FALSE(ConsoleGone());
}

FRESH_TEST(HeadlessScript, AButtonHeldAtTheEndIsLetGo) {
    StartHeadless();
    InitScreenToolkit();
    HeadlessPushButtons(2);  // never released by the script
    EXPECT_EQ(GetKey(), KeyEsc);
}

FRESH_TEST(HeadlessScript, WaitingOnAUsedUpScriptEndsAsLostInput) {
    StartHeadless();
    InitScreenToolkit();
    HeadlessPushKey('x');
    int code = RunAsProgram([] {
        EXPECT_EQ(GetKey(), 'x');
        GetKey();
        ADD_FAILURE() << "a key came from an empty script";
    });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(ConsoleGone());
    EXPECT_EQ(ConsoleEndReason(), ConsoleEnd::InputEnded);
}

FRESH_TEST(HeadlessScript, TheScreenIsRecordedAtEachKey) {
    StartHeadless();
    InitScreenToolkit();
    HeadlessPushKey('a');
    HeadlessPushKey('b');
    Console.grid[0].ch = '1';
    GetKey();
    Console.grid[0].ch = '2';
    GetKey();
    const auto& screens = HeadlessScreensAtKeys();
    ASSERT_EQ(screens.size(), 2u);
    EXPECT_EQ(screens[0][0][0], '1');
    EXPECT_EQ(screens[1][0][0], '2');
}
