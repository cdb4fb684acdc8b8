// GetKey: the translation of every scan code, the click codes and the release wait, the two
// hooks, and the key click and error beep.
#include "platform/headless.h"
#include "screen/keyboard.h"
#include "tests/screen_picture.h"

namespace {

// Scripts presses and button states on the headless console, then checks what GetKey returns, how
// long it waits and which tones it leaves. Each test calls StartToolkit first, because that call
// puts the switches and hooks back to their defaults; a test that wants a click, a hook or no
// mouse sets it afterwards. The order of the pushes is the order in which GetKey meets the events.
// The counter lives here so that a lambda without captures can raise it.
int IdleCalls = 0;

// The scan codes whose extended presses GetKey drops, as listed for the keyboard.
bool Dropped(int scan) {
    // Tells which scans with character 0 give no key. The ranges leave gaps for the keys that
    // count: 15 to 25 pass, 26 to 29 do not, and 140 is the last scan let through.
    return scan <= 14 || (scan >= 26 && scan <= 29) || (scan >= 39 && scan <= 43) ||
           (scan >= 51 && scan <= 58) || scan == 69 || scan == 70 || scan == 74 || scan == 76 ||
           scan == 78 || scan >= 141;
}

const std::vector<unsigned> OneClick = {1000, 50, 0};

}  // namespace

FRESH_TEST(GetKey, EveryScanCodeIsTranslatedOrDropped) {
    StartToolkit();
    for (int scan = 0; scan < 256; ++scan) {
        // The '!' keeps reads and scans in step: without it, a dropped scan would make GetKey go
        // on to the next scan's press and shift the later checks.
        HeadlessPushKey(0, static_cast<std::uint8_t>(scan));
        HeadlessPushKey('!');  // a dropped press lets the next key through
    }
    for (int scan = 0; scan < 256; ++scan) {
        KeyCode key = GetKey();
        if (Dropped(scan)) {
            EXPECT_EQ(key, '!') << "scan " << scan << " should be dropped";
            continue;
        }
        // Two offsets keep the result in one byte: scan 59 gives 59 + 128 = 187, while 133 gives
        // 133 + 6 = 139. The results overlap, so 15 and 137 both give 143.
        EXPECT_EQ(key, scan < 128 ? scan + 128 : scan + 6) << "scan " << scan;
        EXPECT_EQ(GetKey(), '!') << "after scan " << scan;
    }
}

FRESH_TEST(GetKey, NamedKeysGiveTheirCodes) {
    StartToolkit();
    struct Case {
        const char* name;
        std::uint8_t ch, scan;
        KeyCode code;
    };
    // A press with a nonzero character returns that character whatever its scan, so Backspace
    // gives 8 although scan 14 is dropped when the character is 0.
    const Case cases[] = {
        {"F1", 0, 59, 187},       {"Home", 0, 71, 199},      {"End", 0, 79, 207},
        {"Down", 0, 80, 208},     {"Del", 0, 83, 211},       {"F11", 0, 133, 139},
        {"F12", 0, 134, 140},     {"Shift-Tab", 0, 15, 143}, {"Ctrl-F11", 0, 137, 143},
        {"Alt-Q", 0, 16, 144},    {"Ctrl-F12", 0, 138, 144}, {"Alt-W", 0, 17, 145},
        {"Alt-F11", 0, 139, 145}, {"Alt-E", 0, 18, 146},     {"Alt-F12", 0, 140, 146},
        {"Alt-D", 0, 32, 160},    {"Alt-9", 0, 128, 134},    {"Ctrl-PgUp", 0, 132, 138},
        {"Alt-8", 0, 127, 255},   {"Enter", 13, 28, 13},     {"Esc", 27, 1, 27},
        {"Backspace", 8, 14, 8},  {"Tab", 9, 15, 9},         {"Ctrl-C", 3, 46, 3},
        {"a", 'a', 30, 'a'},      {"code 130", 130, 0, 130},
    };
    for (const Case& c : cases) HeadlessPushKey(c.ch, c.scan);
    for (const Case& c : cases) EXPECT_EQ(GetKey(), c.code) << c.name;
}

FRESH_TEST(GetKey, EveryReadPressClicksIncludingDroppedOnes) {
    StartToolkit();
    KeyClickOn = true;
    HeadlessPushKey(0, 14);   // Alt-Backspace: dropped
    HeadlessPushKey(0, 74);   // dropped
    HeadlessPushKey(0, 3);    // NUL typed as Ctrl-2: dropped
    HeadlessPushKey(0, 141);  // Ctrl-Up: dropped
    HeadlessPushKey(0, 59);   // F1: one click for both halves of the key
    EXPECT_EQ(GetKey(), 187);
    std::vector<unsigned> expected;
    for (int press = 0; press < 5; ++press)
        expected.insert(expected.end(), OneClick.begin(), OneClick.end());
    EXPECT_EQ(HeadlessTones(), expected);
}

FRESH_TEST(GetKey, NoClickWhenSwitchedOff) {
    StartToolkit();
    HeadlessPushKey(0, 14);
    HeadlessPushKey('x');
    EXPECT_EQ(GetKey(), 'x');
    EXPECT_TRUE(HeadlessTones().empty());
}

FRESH_TEST(GetKey, LeftClickCountsOnReleaseAndKeepsKeysTypedMeanwhile) {
    StartToolkit();
    HeadlessPushButtons(1);
    HeadlessPushKey('z');  // arrives while the button is held
    HeadlessPushButtons(0);
    std::uint64_t start = HeadlessClockMs();
    EXPECT_EQ(GetKey(), KeyLeftClick);
    EXPECT_EQ(HeadlessClockMs() - start, 400u) << "two 200 ms polls until the release";
    // The script is used up although 'z' has not been returned, so the key was taken in during the
    // wait and kept for the next call.
    EXPECT_EQ(HeadlessPending(), 0u);
    EXPECT_EQ(GetKey(), 'z');
}

FRESH_TEST(GetKey, RightClickIsEsc) {
    StartToolkit();
    HeadlessPushButtons(2);
    HeadlessPushButtons(0);
    HeadlessPushKey('z');
    EXPECT_EQ(GetKey(), KeyEsc);
    EXPECT_EQ(GetKey(), 'z');
}

FRESH_TEST(GetKey, BothButtonsTogetherAreIgnored) {
    StartToolkit();
    HeadlessPushButtons(3);
    HeadlessPushButtons(0);
    HeadlessPushKey('q');
    std::uint64_t start = HeadlessClockMs();
    EXPECT_EQ(GetKey(), 'q');
    EXPECT_EQ(HeadlessClockMs(), start) << "no release wait";
}

FRESH_TEST(GetKey, WithoutAMouseTheButtonsAreNeverPolled) {
    StartToolkit();
    // Cleared after start-up, which sets the flag for the headless mouse. Were the buttons read,
    // the queued press would come back as KeyLeftClick before 'k'.
    MousePresent = false;
    HeadlessPushButtons(1);
    HeadlessPushButtons(0);
    HeadlessPushKey('k');
    EXPECT_EQ(GetKey(), 'k');
}

FRESH_TEST(GetKey, HooksSeeEveryPassAndMayChangeTheKey) {
    StartToolkit();
    IdleHook = [] { ++IdleCalls; };
    KeyHook = [](std::uint8_t& key) { ++key; };
    HeadlessPushButtons(0);  // one idle pass that finds nothing
    HeadlessPushButtons(0);
    HeadlessPushKey('a');
    EXPECT_EQ(GetKey(), 'b');
    EXPECT_EQ(IdleCalls, 2);
    HeadlessPushKey(0, 59);
    // The hook gets the translated code: 59 becomes 187, then the hook makes it 188.
    EXPECT_EQ(GetKey(), 188);
    HeadlessPushButtons(1);
    HeadlessPushButtons(0);
    HeadlessPushKey('z');
    EXPECT_EQ(GetKey(), KeyLeftClick + 1) << "clicks pass the hook too";
}

FRESH_TEST(Tones, SoundOnlyWhenSwitchedOn) {
    StartToolkit();
    const struct {
        const char* name;
        bool* on;
        void (*sound)();
        std::vector<unsigned> tones;
        std::uint64_t ms;
    } cases[] = {
        {"ErrorBeep", &BeepOnError, ErrorBeep, {500, 0}, 50},
        {"KeyClick", &KeyClickOn, KeyClick, OneClick, 5},  // a short falling tone
    };
    for (const auto& c : cases) {
        std::size_t before = HeadlessTones().size();
        c.sound();
        EXPECT_EQ(HeadlessTones().size(), before) << c.name << " switched off";
        *c.on = true;
        std::uint64_t start = HeadlessClockMs();
        c.sound();
        // The log keeps growing across cases, so only the entries past the earlier size belong to
        // this sound.
        std::vector<unsigned> sounded(HeadlessTones().begin() + static_cast<std::ptrdiff_t>(before),
                                      HeadlessTones().end());
        EXPECT_EQ(sounded, c.tones) << c.name;
        EXPECT_EQ(HeadlessClockMs() - start, c.ms) << c.name;
    }
}
