// The terminal's key decoder and the button pacer: byte sequences of each terminal family to
// PC keystrokes, sequences arriving in pieces, the Esc timeout, mouse reports, Ctrl-C, and
// garbage dropped whole.
#include "terminal/termkeys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr std::uint64_t T0 = 1000;  // an arbitrary start on the decoder's clock

// What the decoder reported, as text: a character code ("97"), an extended key ("0/72"), a
// button word ("b1"), Ctrl-C ("^C") or Ctrl-Z ("^Z"), separated by blanks.
std::string Describe(const std::vector<TermInput>& inputs) {
    std::string text;
    for (const TermInput& input : inputs) {
        if (!text.empty()) text += ' ';
        switch (input.kind) {
            case TermInputKind::Key:
                if (input.ch == 0) text += "0/";
                text += std::to_string(input.ch != 0 ? input.ch : input.scan);
                break;
            case TermInputKind::Buttons:
                text += 'b';
                text += std::to_string(input.buttons);
                break;
            case TermInputKind::Break:
                text += "^C";
                break;
            case TermInputKind::Suspend:
                text += "^Z";
                break;
        }
    }
    return text;
}

void Feed(TermKeys& keys, const std::string& bytes, std::uint64_t nowMs,
          std::vector<TermInput>& out) {
    TermKeysFeed(keys, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), nowMs,
                 out);
}

// Decodes bytes that arrive together, then lets the Esc timeout pass with nothing after them.
std::string Decode(const std::string& bytes, bool utf8 = true) {
    TermKeys keys;
    TermKeysInit(keys, utf8);
    std::vector<TermInput> out;
    Feed(keys, bytes, T0, out);
    TermKeysExpire(keys, T0 + EscTimeoutMs, out);
    return Describe(out);
}

struct SequenceCase {
    std::string bytes;     // what the terminal sends
    std::string expected;  // what the decoder reports ("" for nothing)
};

// Every key of the PC keyboard the installer knows, as xterm, the VT family, rxvt, the Linux
// console, screen and tmux send it.
const SequenceCase KeyCases[] = {
    // Characters and control keys.
    {"a", "97"},
    {"Z", "90"},
    {"~", "126"},
    {"\r", "13"},
    {"\t", "9"},
    {"\x7f", "8"},
    {"\x08", "8"},
    {"\x01", "1"},
    {"\x1a", "^Z"},  // Ctrl-Z is no keystroke: it suspends the program
    {"\x1c", "28"},
    {std::string("\0", 1), "0/3"},
    // Arrows: CSI, SS3 (application cursor mode), modifiers, rxvt's shifted and Ctrl forms.
    {"\033[A", "0/72"},
    {"\033OA", "0/72"},
    {"\033[1;2A", "0/72"},
    {"\033[1;5A", "0/141"},
    {"\033Oa", "0/141"},
    {"\033[a", "0/72"},
    {"\033[1;3A", ""},
    {"\033[B", "0/80"},
    {"\033OB", "0/80"},
    {"\033[1;5B", "0/145"},
    {"\033Ob", "0/145"},
    {"\033[D", "0/75"},
    {"\033OD", "0/75"},
    {"\033[1;5D", "0/115"},
    {"\033Od", "0/115"},
    {"\033[d", "0/75"},
    {"\033[C", "0/77"},
    {"\033OC", "0/77"},
    {"\033[1;5C", "0/116"},
    {"\033Oc", "0/116"},
    // Home, End, PgUp, PgDn, Ins, Del in the xterm, VT220 (screen, tmux), rxvt forms.
    {"\033[H", "0/71"},
    {"\033OH", "0/71"},
    {"\033[1~", "0/71"},
    {"\033[7~", "0/71"},
    {"\033[1;5H", "0/119"},
    {"\033[1;5~", "0/119"},
    {"\033[7^", "0/119"},
    {"\033[F", "0/79"},
    {"\033OF", "0/79"},
    {"\033[4~", "0/79"},
    {"\033[8~", "0/79"},
    {"\033[1;5F", "0/117"},
    {"\033[8^", "0/117"},
    {"\033[5~", "0/73"},
    {"\033[5;5~", "0/132"},
    {"\033[5^", "0/132"},
    {"\033[6~", "0/81"},
    {"\033[6;5~", "0/118"},
    {"\033[6^", "0/118"},
    {"\033[2~", "0/82"},
    {"\033[2$", "0/82"},
    {"\033[3~", "0/83"},
    {"\033[3;5~", ""},
    // F1 .. F12: SS3, the old CSI numbers, the Linux console's CSI [ A..E.
    {"\033OP", "0/59"},
    {"\033OQ", "0/60"},
    {"\033OR", "0/61"},
    {"\033OS", "0/62"},
    {"\033[11~", "0/59"},
    {"\033[12~", "0/60"},
    {"\033[13~", "0/61"},
    {"\033[14~", "0/62"},
    {"\033[[A", "0/59"},
    {"\033[[B", "0/60"},
    {"\033[[E", "0/63"},
    {"\033[15~", "0/63"},
    {"\033[17~", "0/64"},
    {"\033[18~", "0/65"},
    {"\033[19~", "0/66"},
    {"\033[20~", "0/67"},
    {"\033[21~", "0/68"},
    {"\033[23~", "0/133"},
    {"\033[24~", "0/134"},
    // Shift-F keys: xterm's modifier, the old SS3 form, rxvt and the Linux console's F13 ...
    {"\033[1;2P", "0/84"},
    {"\033O2P", "0/84"},
    {"\033[1;2S", "0/87"},
    {"\033[15;2~", "0/88"},
    {"\033[21;2~", "0/93"},
    {"\033[23;2~", "0/135"},
    {"\033[24;2~", "0/136"},
    {"\033[25~", "0/86"},
    {"\033[29~", "0/89"},
    {"\033[34~", "0/93"},
    {"\033[23$", "0/135"},
    // Ctrl-F keys.
    {"\033[1;5P", "0/94"},
    {"\033[21;5~", "0/103"},
    {"\033[11^", "0/94"},
    {"\033[23;5~", "0/137"},
    {"\033[24^", "0/138"},
    // Alt-F keys: modifier 3, meta 9, and rxvt's Esc prefix.
    {"\033[1;3P", "0/104"},
    {"\033[1;9P", "0/104"},
    {"\033[21;3~", "0/113"},
    {"\033\033[11~", "0/104"},
    {"\033\033OP", "0/104"},
    {"\033[23;3~", "0/139"},
    {"\033[24;3~", "0/140"},
    // Several modifiers: Alt before Ctrl before Shift.
    {"\033[1;6P", "0/94"},
    {"\033[1;7P", "0/104"},
    {"\033[24;8~", "0/140"},
    // Shift-Tab.
    {"\033[Z", "0/15"},
    // Alt with letters, digits, minus, equals and Backspace; other Alt keys give nothing.
    {"\033q", "0/16"},
    {"\033p", "0/25"},
    {"\033a", "0/30"},
    {"\033l", "0/38"},
    {"\033z", "0/44"},
    {"\033m", "0/50"},
    {"\033Q", "0/16"},
    {"\0331", "0/120"},
    {"\0339", "0/128"},
    {"\0330", "0/129"},
    {"\033-", "0/130"},
    {"\033=", "0/131"},
    {"\033\x7f", "0/14"},
    {"\033\x08", "0/14"},
    {"\033.", ""},
    {"\033\r", ""},
    // The keypad in application mode.
    {"\033OM", "13"},
    {"\033Op", "48"},
    {"\033Ok", "43"},
    {"\033OX", "61"},
    // UTF-8 text in code page 437; a character the code page lacks is dropped, and so is the
    // heart, whose code 3 is Ctrl-C's.
    {"\xc3\xa9", "130"},
    {"\xc2\xbd", "171"},
    {"\xe2\x96\x88", "219"},
    {"\xe2\x82\xac", ""},
    {"\xe2\x99\xa5", ""},
    {"x\xc3\xa9y", "120 130 121"},
};

TEST(TermKeys, EveryKeyOfEveryTerminalFamily) {
    for (const SequenceCase& c : KeyCases) {
        EXPECT_EQ(Decode(c.bytes), c.expected) << "bytes " << ::testing::PrintToString(c.bytes);
    }
}

// Unknown sequences and broken text are dropped whole, never typed as text.
TEST(TermKeys, GarbageIsDroppedWhole) {
    const SequenceCase cases[] = {
        {"\033[200~hi\033[201~", "104 105"},  // bracketed paste: the text is typed, marks dropped
        {"\033[?1;2c", ""},                   // a device report
        {"\033[I\033[O", ""},                 // focus in and out
        {"\033[99~", ""},
        {"\033[1;2:3A", ""},  // sub-parameters
        {"\033[5 q", ""},     // an intermediate byte
        {"\033OY", ""},
        {"\033[1\r", "13"},            // a control byte ends the sequence and counts
        {"\033[1\033[B", "0/80"},      // so does a new Esc
        {"\xc3(", "40"},               // a lead byte without its continuation
        {"\x80\xbf", ""},              // stray continuation bytes
        {"\xed\xa0\x80", ""},          // a surrogate
        {"\xc0\xaf", ""},              // an overlong form
        {"\xf8\x88\x80\x80\x80", ""},  // beyond the last form
        {"\033\xc3\xa9", ""},          // Alt with a non-ASCII letter
    };
    for (const SequenceCase& c : cases) {
        EXPECT_EQ(Decode(c.bytes), c.expected) << "bytes " << ::testing::PrintToString(c.bytes);
    }
}

TEST(TermKeys, Latin1TextWhenTheLocaleIsNotUtf8) {
    EXPECT_EQ(Decode("\xe9\xbd", false), "130 171");
    EXPECT_EQ(Decode("\x9b"
                     "A",
                     false),
              "65")
        << "a C1 control is no text";
    EXPECT_EQ(Decode("\xa4", false), "") << "the currency sign is not in code page 437";
}

// Whatever the split, a sequence decodes as when it arrives whole, as long as no wait for
// more input ran out in between.
TEST(TermKeys, SequencesInPiecesDecodeTheSame) {
    const std::string samples[] = {"\033[24;3~",   "\033OP",          "\033\033[11~",
                                   "\033[[C",      "\033[<2;120;40M", "\033[M \xff\xff",
                                   "\xe2\x96\x88", "a\033[A\033qb"};
    for (const std::string& sample : samples) {
        std::string whole = Decode(sample);
        ASSERT_NE(whole, "") << ::testing::PrintToString(sample);
        for (std::size_t split = 1; split < sample.size(); ++split) {
            TermKeys keys;
            TermKeysInit(keys, true);
            std::vector<TermInput> out;
            Feed(keys, sample.substr(0, split), T0, out);
            // The rest comes long after the Esc timeout: the caller never saw the input idle.
            Feed(keys, sample.substr(split), T0 + 10 * EscTimeoutMs, out);
            TermKeysExpire(keys, T0 + 20 * EscTimeoutMs, out);
            EXPECT_EQ(Describe(out), whole)
                << ::testing::PrintToString(sample) << " split at " << split;
        }
        // Byte by byte, a millisecond apart, with the idle check between bytes.
        TermKeys keys;
        TermKeysInit(keys, true);
        std::vector<TermInput> out;
        std::uint64_t now = T0;
        for (char byte : sample) {
            Feed(keys, std::string(1, byte), now, out);
            TermKeysExpire(keys, ++now, out);
        }
        TermKeysExpire(keys, now + EscTimeoutMs, out);
        EXPECT_EQ(Describe(out), whole) << ::testing::PrintToString(sample) << " byte by byte";
    }
}

// A lone Esc answers once the timeout passes with nothing after it; Esc and a key at once is
// that key with Alt.
TEST(TermKeys, LoneEscAfterTheTimeout) {
    TermKeys keys;
    TermKeysInit(keys, true);
    std::vector<TermInput> out;
    EXPECT_EQ(TermKeysWaitMs(keys, T0), -1);
    Feed(keys, "\033", T0, out);
    EXPECT_EQ(TermKeysWaitMs(keys, T0), static_cast<int>(EscTimeoutMs));
    EXPECT_EQ(TermKeysWaitMs(keys, T0 + 20), static_cast<int>(EscTimeoutMs) - 20);
    TermKeysExpire(keys, T0 + EscTimeoutMs - 1, out);
    EXPECT_EQ(Describe(out), "") << "not yet";
    TermKeysExpire(keys, T0 + EscTimeoutMs, out);
    EXPECT_EQ(Describe(out), "27");
    EXPECT_EQ(TermKeysWaitMs(keys, T0 + EscTimeoutMs), -1);

    const SequenceCase cases[] = {
        {"\033", "27"},
        {"\033x", "0/45"},         // Alt-X
        {"\033\033", "27 27"},     // Esc twice
        {"\033\033x", "27 0/45"},  // Esc, then Alt-X
        {"\033\033\033", "27 27 27"},
        {"\033O", "0/24"},  // Alt-O, which starts an SS3 sequence too
        {"\033[", ""},      // Alt-[: no key the installer knows
        {"\033[1;", ""},    // half a sequence: dropped
        {"\xc3", ""},       // half a character
    };
    for (const SequenceCase& c : cases) {
        EXPECT_EQ(Decode(c.bytes), c.expected) << ::testing::PrintToString(c.bytes);
    }

    // After a half sequence timed out, what follows is read afresh.
    TermKeysInit(keys, true);
    out.clear();
    Feed(keys, "\033[1;", T0, out);
    TermKeysExpire(keys, T0 + EscTimeoutMs, out);
    Feed(keys, "A", T0 + EscTimeoutMs + 1, out);
    EXPECT_EQ(Describe(out), "65");
}

TEST(TermKeys, MouseReportsChangeTheButtonWord) {
    const SequenceCase cases[] = {
        {"\033[<0;10;5M", "b1"},
        {"\033[<0;10;5M\033[<0;10;5m", "b1 b0"},
        {"\033[<2;1;1M\033[<2;1;1m", "b2 b0"},
        {"\033[<0;1;1M\033[<2;1;1M\033[<0;1;1m\033[<2;1;1m", "b1 b3 b2 b0"},
        {"\033[<0;1;1M\033[<0;2;2M", "b1"},  // a second press of the same button: no change
        {"\033[<16;1;1M", "b1"},             // with Ctrl held
        {"\033[<64;1;1M\033[<65;1;1M", "0/26 0/27"},  // the wheel: up, down
        {"\033[<32;1;1M\033[<35;4;4M", ""},           // motion
        {"\033[<1;1;1M\033[<1;1;1m", ""},             // the middle button
        {"\033[<0;1M", ""},                           // too few fields
        {"\033[<64;1;2;:M", ""},                      // a wheel report that does not read
        {"\033[M !!", "b1"},                          // X10: left press
        {"\033[M !!\033[M#!!", "b1 b0"},              // and release
        {"\033[M\"!!\033[M#!!", "b2 b0"},             // right
        {"\033[M`!!\033[Ma!!", "0/26 0/27"},          // the wheel
        {"\033[M \xff\xff", "b1"},                    // far coordinates: bytes above 127
        {"\033[M#!!", ""},                            // a release with nothing held
        {"\033[M !\033[A", "0/72"},                   // cut short by a new sequence
        {"\033[<0;10;5Mq", "b1 113"},                 // a key after a report stays a key
    };
    for (const SequenceCase& c : cases) {
        EXPECT_EQ(Decode(c.bytes), c.expected) << ::testing::PrintToString(c.bytes);
    }
}

// Ctrl-C is Ctrl-Break and Ctrl-Z the request to suspend wherever they come; the character
// codes 3 and 26 never are keystrokes.
TEST(TermKeys, CtrlCIsBreakAndCtrlZSuspends) {
    const SequenceCase cases[] = {
        {"\x03", "^C"},
        {"a\x03"
         "b",
         "97 ^C 98"},
        {"\033[1\x03", "^C"},       // inside a sequence: the sequence is dropped
        {"\033\x03", "^C"},         // after Esc
        {"\xc3\x03", "^C"},         // inside a character
        {"\033[M \x03!", "^C 33"},  // inside a mouse report
        {"a\x1a"
         "b",
         "97 ^Z 98"},
        {"\033[1\x1a", "^Z"},  // inside a sequence: the sequence is dropped
        {"\033\x1a", "^Z"},    // after Esc: no Alt key
        {"\xc3\x1a", "^Z"},    // inside a character
    };
    for (const SequenceCase& c : cases) {
        EXPECT_EQ(Decode(c.bytes), c.expected) << ::testing::PrintToString(c.bytes);
    }
}

// An overlong sequence is skipped to its final byte, holding no more than its limit.
TEST(TermKeys, OverlongSequencesAreSkipped) {
    std::string digits(5000, '1');
    EXPECT_EQ(Decode("\033[" + digits + "A" + "b"), "98");
    EXPECT_EQ(Decode("\033O" + digits + "P" + "b"), "98");
    EXPECT_EQ(Decode("\033[" + digits + "\r"), "13") << "a control byte ends the skip";

    // Skipping without an end stops at the timeout; then keys count again.
    TermKeys keys;
    TermKeysInit(keys, true);
    std::vector<TermInput> out;
    Feed(keys, "\033[" + digits, T0, out);
    EXPECT_LE(keys.length, TermSequenceMax);
    TermKeysExpire(keys, T0 + EscTimeoutMs, out);
    Feed(keys, "1", T0 + EscTimeoutMs + 1, out);
    EXPECT_EQ(Describe(out), "49");
}

// Arbitrary bytes: the decoder keeps within its buffer, reports one break per Ctrl-C byte and
// nothing but valid keys.
TEST(TermKeys, ArbitraryBytesStayBounded) {
    TermKeys keys;
    TermKeysInit(keys, true);
    std::vector<TermInput> out;
    std::uint32_t state = 12345;
    int breaks = 0;
    std::uint64_t now = T0;
    for (int i = 0; i < 200000; ++i) {
        state = state * 1103515245u + 12345u;
        // Mostly the bytes sequences are made of, so that long sequences form too.
        const char alphabet[] = "\033[O;<M~$^@0123456789ABCDPQRSZabcdmu\x03\x7f\xc3\xa9\x80";
        std::uint8_t byte =
            (state >> 24) % 4 == 0
                ? static_cast<std::uint8_t>(state >> 16)
                : static_cast<std::uint8_t>(alphabet[(state >> 16) % (sizeof alphabet - 1)]);
        if (byte == 0x03) ++breaks;
        TermKeysFeed(keys, &byte, 1, now, out);
        ASSERT_GE(keys.length, 0);
        ASSERT_LE(keys.length, TermSequenceMax);
        if ((state >> 8) % 16 == 0) TermKeysExpire(keys, now += EscTimeoutMs, out);
    }
    int reported = 0;
    for (const TermInput& input : out) {
        if (input.kind == TermInputKind::Break) ++reported;
        if (input.kind == TermInputKind::Key) {
            EXPECT_NE(input.ch, 3);
            if (input.ch == 0) {
                EXPECT_NE(input.scan, 0);
            }
        }
        if (input.kind == TermInputKind::Buttons) {
            EXPECT_LE(input.buttons, 3);
        }
    }
    EXPECT_EQ(reported, breaks);
}

// ---- The button pacer -----------------------------------------------------------------------

TEST(ButtonPacer, EveryWordStaysShownLongEnoughToBeSeen) {
    ButtonPacer pacer;
    ButtonPacerInit(pacer);
    std::uint16_t word = 99;
    EXPECT_FALSE(ButtonPacerNext(pacer, T0, word));
    EXPECT_EQ(ButtonPacerWaitMs(pacer, T0), -1);

    // A press and its release in one read: the press first, the release a hold later.
    ButtonPacerPush(pacer, 1);
    ButtonPacerPush(pacer, 0);
    ASSERT_TRUE(ButtonPacerNext(pacer, T0, word));
    EXPECT_EQ(word, 1);
    EXPECT_FALSE(ButtonPacerNext(pacer, T0 + ButtonHoldMs - 1, word));
    EXPECT_EQ(ButtonPacerWaitMs(pacer, T0 + 10), static_cast<int>(ButtonHoldMs) - 10);
    ASSERT_TRUE(ButtonPacerNext(pacer, T0 + ButtonHoldMs, word));
    EXPECT_EQ(word, 0);
    EXPECT_EQ(ButtonPacerWaitMs(pacer, T0 + ButtonHoldMs), -1);

    // A word equal to the one shown changes nothing.
    ButtonPacerPush(pacer, 0);
    EXPECT_EQ(ButtonPacerWaitMs(pacer, T0 + 10 * ButtonHoldMs), -1);
}

TEST(ButtonPacer, AFullQueueKeepsTheNewestWord) {
    ButtonPacer pacer;
    ButtonPacerInit(pacer);
    for (int i = 0; i < 3 * ButtonQueueMax; ++i)
        ButtonPacerPush(pacer, static_cast<std::uint16_t>(i % 2 == 0 ? 1 : 0));
    ButtonPacerPush(pacer, 2);
    std::uint16_t word = 0;
    std::uint16_t last = 0;
    int shown = 0;
    for (std::uint64_t now = T0; ButtonPacerNext(pacer, now, word); now += ButtonHoldMs) {
        last = word;
        ++shown;
    }
    EXPECT_EQ(shown, ButtonQueueMax);
    EXPECT_EQ(last, 2) << "the state the mouse is in now is never lost";
}

}  // namespace
