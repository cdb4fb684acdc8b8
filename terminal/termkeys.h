// The terminal's key decoder: turns the bytes a terminal sends for key presses and mouse reports
// into PC keystrokes (a character code, or 0 and a scan code for an extended key), changes of
// the mouse button word, Ctrl-C, which stands for Ctrl-Break on a terminal, and Ctrl-Z, which
// suspends the program as it does any full-screen program (it is no key the installer uses).
//
// State: the bytes of one unfinished escape sequence or UTF-8 character (at most
// TermSequenceMax of them; a longer sequence is skipped up to its final byte), the clock time in
// milliseconds at which its first byte arrived, and the mouse button word last reported. A lone
// Esc is told from the start of a sequence by time alone: the caller asks TermKeysExpire to
// finish what is pending once EscTimeoutMs have passed with no further byte.
//
// The button pacer beside it holds button words the decoder reported, so that a press and its
// release arriving together still show to a caller that polls the buttons every few
// milliseconds.
//
// Nothing here does I/O or keeps state outside the structs; every input byte is taken.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr unsigned EscTimeoutMs = 50;  // a lone Esc answers after this long
constexpr int TermSequenceMax = 32;    // longest sequence kept whole
constexpr unsigned ButtonHoldMs = 40;  // shortest time a reported button word stays shown
constexpr int ButtonQueueMax = 8;      // button words waiting to be shown

enum class TermInputKind : std::uint8_t {
    Key,      // a keystroke
    Buttons,  // the mouse's button word changed
    Break,    // Ctrl-C
    Suspend,  // Ctrl-Z
};

struct TermInput {
    TermInputKind kind;     // what arrived
    std::uint8_t ch;        // Key: the character code, 0 for an extended key
    std::uint8_t scan;      // Key: the scan code of an extended key (0 for a character)
    std::uint16_t buttons;  // Buttons: the new word (bit 0 left, bit 1 right)
};

struct TermKeys {
    std::uint8_t pending[TermSequenceMax];  // the unfinished sequence, first byte first
    int length;                             // bytes in `pending`
    std::uint64_t startedMs;                // when the first pending byte arrived
    bool skipping;                          // an overlong sequence is skipped up to its end
    bool utf8;                              // text arrives as UTF-8 (else as ISO 8859-1)
    std::uint16_t buttons;                  // the button word as last reported
};

// A decoder with nothing pending; `utf8` tells how the terminal encodes text.
void TermKeysInit(TermKeys& keys, bool utf8);
// Takes `count` bytes that arrived at `nowMs` and appends what they complete to `out`.
void TermKeysFeed(TermKeys& keys, const std::uint8_t* bytes, std::size_t count, std::uint64_t nowMs,
                  std::vector<TermInput>& out);
// Milliseconds until the pending bytes are due to be finished (0: due now), or -1 when nothing
// is pending.
int TermKeysWaitMs(const TermKeys& keys, std::uint64_t nowMs);
// Finishes pending bytes that waited EscTimeoutMs with nothing after them: a lone Esc becomes
// the Esc key, Esc and a letter an Alt key, anything else unfinished is dropped. The caller
// calls it only when no input is waiting, so a sequence delayed in the caller is never split.
void TermKeysExpire(TermKeys& keys, std::uint64_t nowMs, std::vector<TermInput>& out);

struct ButtonPacer {
    std::uint16_t queue[ButtonQueueMax];  // words still to be shown, oldest first
    int count;                            // words in `queue`
    std::uint16_t shown;                  // the word last handed out
    std::uint64_t nextDueMs;              // the earliest time the next word may be handed out
};

// A pacer that shows no button pressed.
void ButtonPacerInit(ButtonPacer& pacer);
// Queues a new button word; a full queue keeps its newest entry current instead.
void ButtonPacerPush(ButtonPacer& pacer, std::uint16_t buttons);
// The next word to show, when one is due at `nowMs`: true and `buttons` set.
bool ButtonPacerNext(ButtonPacer& pacer, std::uint64_t nowMs, std::uint16_t& buttons);
// Milliseconds until the next word is due (0: now), or -1 when none waits.
int ButtonPacerWaitMs(const ButtonPacer& pacer, std::uint64_t nowMs);
