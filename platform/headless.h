// Scripting the headless console back end: tests and the packer queue keystrokes, mouse changes,
// Ctrl-Break and the end of input in advance, and read the grid back. Time is virtual: delays
// advance a clock and never sleep.
//
// Each poll of the console takes at most one scripted event. When the script is used up, a held
// mouse button is let go, and a program that goes on waiting for a key ends as if the
// terminal's input had ended (an abandoned run), so a test never hangs on a missing key.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/console.h"

// Queue a keystroke (a character code, or 0 with a scan code).
void HeadlessPushKey(std::uint8_t ch, std::uint8_t scan = 0);
// Queue each byte of a text as a character keystroke.
void HeadlessPushText(const std::string& text);
// Queue a change of the mouse buttons (bit 0 left, bit 1 right).
void HeadlessPushButtons(std::uint16_t buttons);
// Queue a Ctrl-Break.
void HeadlessPushBreak();
// Queue the end of input.
void HeadlessPushEnd();
// Scripted events not yet taken.
std::size_t HeadlessPending();
// Drops the events not yet taken, the screens and tones recorded so far, and the count of
// waits on a used-up script, for a process that runs one scripted session after another.
void HeadlessReset();
// Whether the mouse exists (before StartConsole; default true) and whether the screen is
// monochrome (before StartConsole; default false).
void HeadlessSetMouse(bool present);
void HeadlessSetMonochrome(bool monochrome);
// The virtual clock in milliseconds.
std::uint64_t HeadlessClockMs();
// Tones sounded so far: each entry a frequency, 0 for off.
const std::vector<unsigned>& HeadlessTones();

// The grid as text: one string of 80 characters per row, rows 1..Console.rows.
std::vector<std::string> GridText();
// Row r (1-based) as text.
std::string GridRow(int row);
// The grid as it stood each time a scripted keystroke was taken (index 0 = the first key).
const std::vector<std::vector<std::string>>& HeadlessScreensAtKeys();
