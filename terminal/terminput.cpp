// Bringing the terminal's input in (see terminput.h). Input is read from standard input
// directly and decoded by termkeys.
#include "terminal/terminput.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "platform/backend.h"
#include "terminal/termsession.h"

namespace terminal {

TerminalInput Input;

namespace {

constexpr int InputChunk = 512;  // bytes read at once

// Hands decoded input to the console, and the next due button word; behind the size notice
// keys and presses are dropped.
void Deliver(std::uint64_t nowMs, bool behindNotice) {
    for (const TermInput& input : Input.inputs) {
        switch (input.kind) {
            case TermInputKind::Key:
                if (!behindNotice) ConsolePushKey(input.ch, input.scan);
                break;
            case TermInputKind::Buttons:
                // Behind the notice a press is dropped like a key; a release still goes on, so
                // that a button pressed before never stays held.
                if (!behindNotice || input.buttons == 0) {
                    ButtonPacerPush(Input.pacer, input.buttons);
                }
                break;
            case TermInputKind::Break:
                ConsoleRaiseBreak();
                break;
            case TermInputKind::Suspend:
                StopAsked = 2;  // Ctrl-Z, beside Ctrl-C above: suspends, as it does elsewhere
                break;
        }
    }
    Input.inputs.clear();
    std::uint16_t buttons = 0;
    if (ButtonPacerNext(Input.pacer, nowMs, buttons)) ConsoleSetButtons(buttons);
}

// The shorter of two waits in milliseconds, either of which may be -1 (no limit).
int Sooner(int wait, int other) {
    if (wait < 0) return other;
    return other >= 0 && other < wait ? other : wait;
}

}  // namespace

std::uint64_t MonotonicMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1000u +
           static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
}

void StartInput(bool unicode) {
    TermKeysInit(Input.keys, unicode);
    ButtonPacerInit(Input.pacer);
    Input.ended = false;
}

void PollInput(int timeoutMs, bool behindNotice) {
    std::uint64_t now = MonotonicMs();
    // Without a limit the poll blocks until input, a signal (through the wake pipe) or one of
    // the decoder's timers: a lone Esc and a paced button word set one only while they run.
    int wait = timeoutMs;
    wait = Sooner(wait, TermKeysWaitMs(Input.keys, now));
    wait = Sooner(wait, ButtonPacerWaitMs(Input.pacer, now));
    pollfd fds[2] = {{Session.wake[0], POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    int watched = Input.ended ? 1 : 2;
    int ready = poll(fds, static_cast<nfds_t>(watched), wait);
    now = MonotonicMs();
    bool gotInput = false;
    if (ready > 0 && (fds[0].revents & POLLIN) != 0) DrainWakePipe();
    if (ready > 0 && watched == 2 && fds[1].revents != 0) {
        std::uint8_t bytes[InputChunk];
        ssize_t got = read(STDIN_FILENO, bytes, sizeof bytes);
        if (got > 0) {
            TermKeysFeed(Input.keys, bytes, static_cast<std::size_t>(got), now, Input.inputs);
            gotInput = true;
        } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
            // The terminal's input ended (hung up, closed, or failing): nobody can answer.
            Input.ended = true;
            ConsoleRaiseGone(ConsoleEnd::InputEnded, 0);
        }
    }
    if (!gotInput) TermKeysExpire(Input.keys, now, Input.inputs);
    Deliver(now, behindNotice);
}

void DropWaitingKeys() {
    std::uint64_t now = MonotonicMs();
    TermKeysExpire(Input.keys, now + EscTimeoutMs, Input.inputs);
    Deliver(now, true);
}

}  // namespace terminal
