// The terminal key decoder target. The input's first byte chooses the text encoding (bit 0:
// UTF-8, else ISO 8859-1). The rest is a series of chunks as a terminal delivers them: a header
// byte whose low four bits count the bytes that follow (0..15) and whose high four bits choose
// how far the clock moves on after them (StepsMs). After each chunk the clock moves on and the
// pending bytes are finished when they are due, as the terminal back end does when no input is
// waiting; button words go through the pacer, which hands out the words that are due.
//
// Checked: every event is in range (a character key carries no scan code, an extended key a
// scan code, a button word only bits 0 and 1, and each word a change); the pending bytes stay
// within the decoder's buffer and are gone once finished; a second decoder fed the same chunks
// a byte at a time gives the same events (within one clock time the split of the bytes never
// matters); and the pacer holds each word at least ButtonHoldMs, keeps its queue within bounds
// and ends on the last word reported.
#include <algorithm>
#include <vector>

#include "fuzz/harness.h"
#include "fuzz/targets.h"
#include "terminal/termkeys.h"

namespace {

constexpr std::uint64_t StepsMs[16] = {0,  0,  1,  2,  5,  10,  20,   39,
                                       40, 41, 49, 50, 51, 100, 1000, 60000};
constexpr std::uint64_t FinalWaitMs = 1000;  // after the last chunk: everything is due
constexpr std::uint8_t ChunkLengthMask = 0x0F;
constexpr std::uint8_t Utf8Flag = 1;
constexpr std::uint16_t ButtonBits = 3;

bool SameEvent(const TermInput& a, const TermInput& b) {
    return a.kind == b.kind && a.ch == b.ch && a.scan == b.scan && a.buttons == b.buttons;
}

// Checks the decoder's state after a step.
void CheckPending(const TermKeys& keys, std::uint64_t nowMs) {
    FuzzCheck(keys.length >= 0 && keys.length <= TermSequenceMax,
              "the pending bytes overran the decoder's buffer");
    int wait = TermKeysWaitMs(keys, nowMs);
    FuzzCheck(wait >= -1 && wait <= static_cast<int>(EscTimeoutMs),
              "the pending bytes wait longer than the Esc timeout");
    FuzzCheck((wait == -1) == (keys.length == 0 && !keys.skipping),
              "the wait does not tell whether bytes are pending");
}

// Checks the events from `from` on, given the button word before them.
void CheckEvents(const std::vector<TermInput>& events, std::size_t from, std::uint16_t& buttons) {
    for (std::size_t i = from; i < events.size(); ++i) {
        const TermInput& e = events[i];
        switch (e.kind) {
            case TermInputKind::Key:
                FuzzCheck((e.ch == 0) == (e.scan != 0),
                          "a key has a scan code with a character, or none without");
                break;
            case TermInputKind::Buttons:
                FuzzCheck((e.buttons & ~ButtonBits) == 0, "a button word has other bits");
                FuzzCheck(e.buttons != buttons, "a button word was reported without a change");
                buttons = e.buttons;
                break;
            case TermInputKind::Break:
            case TermInputKind::Suspend:
                break;
            default:
                FuzzCheck(false, "an event of no known kind");
        }
    }
}

// The pacer's side of the back end: new words queued, the words that are due handed out.
struct PacerRun {
    ButtonPacer pacer;            // the pacer under test
    bool handedOut = false;       // a word has been handed out
    std::uint64_t lastOutMs = 0;  // when the last word was handed out
    std::uint16_t lastWord = 0;   // the last word reported by the decoder
};

void PaceButtons(PacerRun& run, const std::vector<TermInput>& events, std::size_t from,
                 std::uint64_t nowMs) {
    for (std::size_t i = from; i < events.size(); ++i) {
        if (events[i].kind != TermInputKind::Buttons) continue;
        ButtonPacerPush(run.pacer, events[i].buttons);
        run.lastWord = events[i].buttons;
        FuzzCheck(run.pacer.count >= 0 && run.pacer.count <= ButtonQueueMax,
                  "the pacer's queue overran");
    }
    std::uint16_t word = 0;
    while (ButtonPacerNext(run.pacer, nowMs, word)) {
        FuzzCheck(!run.handedOut || nowMs >= run.lastOutMs + ButtonHoldMs,
                  "a button word was shown for less than the hold time");
        run.handedOut = true;
        run.lastOutMs = nowMs;
    }
}

}  // namespace

int FuzzTermKeys(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    bool utf8 = (data[0] & Utf8Flag) != 0;
    TermKeys chunked;
    TermKeys bytewise;
    TermKeysInit(chunked, utf8);
    TermKeysInit(bytewise, utf8);
    std::vector<TermInput> events;
    std::vector<TermInput> bytewiseEvents;
    PacerRun pacing;
    ButtonPacerInit(pacing.pacer);
    std::uint16_t buttons = 0;
    std::uint64_t now = 0;

    std::size_t at = 1;
    bool last = false;
    while (!last) {
        std::size_t checked = events.size();
        std::uint64_t step = FinalWaitMs;
        last = at >= size;
        if (!last) {
            std::size_t length = data[at] & ChunkLengthMask;
            step = StepsMs[data[at] >> 4];
            ++at;
            length = std::min(length, size - at);
            TermKeysFeed(chunked, data + at, length, now, events);
            for (std::size_t i = 0; i < length; ++i) {
                TermKeysFeed(bytewise, data + at + i, 1, now, bytewiseEvents);
            }
            at += length;
        }
        now += step;
        // Pending bytes are finished only in a pause, when no more input is waiting.
        if (step > 0) {
            TermKeysExpire(chunked, now, events);
            TermKeysExpire(bytewise, now, bytewiseEvents);
        }
        CheckPending(chunked, now);
        CheckEvents(events, checked, buttons);
        PaceButtons(pacing, events, checked, now);
    }

    FuzzCheck(chunked.length == 0 && !chunked.skipping, "bytes are still pending at the end");
    FuzzCheck(events.size() == bytewiseEvents.size() &&
                  std::equal(events.begin(), events.end(), bytewiseEvents.begin(), SameEvent),
              "the split of the bytes changed the events");
    // Every word still queued is due by now, one hold time after another.
    for (int i = 0; i <= ButtonQueueMax; ++i) {
        now += ButtonHoldMs;
        PaceButtons(pacing, events, events.size(), now);
    }
    FuzzCheck(pacing.pacer.count == 0 && pacing.pacer.shown == pacing.lastWord,
              "the pacer did not end on the last button word");
    return 0;
}
