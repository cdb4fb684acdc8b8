// Bringing the terminal's input in: the bytes read from standard input decoded into keys, mouse
// button words, Ctrl-C and Ctrl-Z (termkeys), and handed to the console, the button words paced.
//
// State: `Input`, the key decoder, the button pacer, what the decoder reported in the current
// poll, and whether standard input has ended.
#pragma once

#include <cstdint>
#include <vector>

#include "terminal/termkeys.h"

namespace terminal {

// The input side of the terminal.
struct TerminalInput {
    TermKeys keys{};                // the key decoder
    ButtonPacer pacer{};            // button words on their way to the console
    std::vector<TermInput> inputs;  // what the decoder reported in the current poll
    bool ended = false;             // standard input ended or failed: no more reading
};

extern TerminalInput Input;

// Milliseconds of the monotonic clock.
std::uint64_t MonotonicMs();
// Sets the decoder (UTF-8 where `unicode`) and the pacer up for a new start.
void StartInput(bool unicode);
// Waits up to `timeoutMs` (negative: no limit, 0: not at all) for input, a signal or one of the
// decoder's timers, and hands what came to the console (keys and presses dropped where
// `behindNotice`).
void PollInput(int timeoutMs, bool behindNotice);
// Finishes a lone Esc still waiting for its timeout and drops it with every key and press
// waiting, as the size notice goes.
void DropWaitingKeys();

}  // namespace terminal
