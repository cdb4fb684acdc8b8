// Checks of a pane after the program in it has ended.
#include "tests/e2e/pane_checks.h"

#include <gtest/gtest.h>

// Waits for the text on screen first, then compares tmux's flags and the terminal modes; each
// check is an EXPECT, so one failure still lets the later ones run.
void ExpectTerminalGivenBack(TmuxPane& pane, const std::string& marker,
                             const std::string& pictureText) {
    EXPECT_TRUE(pane.WaitForText(marker)) << pane.Dump();
    EXPECT_TRUE(pane.WaitForNoText(pictureText, 2000)) << pane.Dump();
    EXPECT_EQ(pane.Format("#{alternate_on}"), "0");
    EXPECT_EQ(pane.Format("#{cursor_flag}"), "1");
    EXPECT_EQ(pane.Format("#{mouse_any_flag}#{mouse_button_flag}#{mouse_sgr_flag}"), "000");
    // Two empty strings would compare equal below, passing without any modes to compare.
    EXPECT_FALSE(pane.ModesBefore().empty());
    EXPECT_EQ(pane.ModesAfter(), pane.ModesBefore());
    EXPECT_FALSE(pane.Shows("Sanitizer")) << "a sanitizer build reported a fault\n" << pane.Dump();
}
