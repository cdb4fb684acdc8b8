// The terminal's key decoder and the button pacer.
//
// Each byte is taken on its own. With nothing pending, a byte is a key by itself, or starts an
// escape sequence (Esc) or a UTF-8 character (a lead byte). While something is pending, each new
// byte is appended and the pending bytes are read again from the start; they either need more,
// are done (a key, a mouse report or nothing), or cannot go on, in which case they are dropped
// and the new byte is taken afresh. Sequences are never long, so reading them again is cheap.
//
// The sequences understood are those of xterm and the VT family (CSI and SS3 forms, with the
// ";2".."";8" modifier parameter), of rxvt ("$" shift, "^" control, "@" both, lower-case arrows),
// of the Linux console (CSI [ A..E for F1..F5) and of screen and tmux (CSI 1~ and 4~), plus the
// two mouse reports (SGR "CSI < b ; x ; y M/m" and X10 "CSI M" with three bytes).
#include "terminal/termkeys.h"

#include "platform/codepage.h"
#include "platform/keycodes.h"

namespace {

constexpr std::uint8_t EscByte = 0x1B;
constexpr std::uint8_t CtrlCByte = 0x03;  // Ctrl-Break
constexpr std::uint8_t CtrlZByte = 0x1A;  // suspend, as the terminal's own Ctrl-Z would
constexpr std::uint8_t DelByte = 0x7F;

// Scan codes of keys typed with Alt (or the Esc prefix a terminal sends for it).
constexpr std::uint8_t ScanAltBackspace = 14;
constexpr std::uint8_t ScanAltDigit1 = 120;  // Alt-1 .. Alt-9, then Alt-0 at 129
constexpr std::uint8_t ScanAltMinus = 130;
constexpr std::uint8_t ScanAltEquals = 131;
constexpr std::uint8_t ScanCtrl2 = 3;  // the NUL character, typed as Ctrl-2 (or Ctrl-Space)

// The scan codes of Alt+letter, 'a' to 'z' (the letter's key on the PC keyboard).
constexpr std::uint8_t AltLetterScan[26] = {
    30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,  // a .. m
    49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44,  // n .. z
};

// How a pending sequence stands after its newest byte.
enum class Parse {
    More,   // needs more bytes
    Done,   // complete: whatever it stood for has been reported
    Abort,  // the newest byte cannot continue it: drop the rest and take that byte afresh
};

// The keys that arrive as escape sequences, and the modifier held with them.
enum SeqKey : std::uint8_t {
    SeqUp,
    SeqDown,
    SeqLeft,
    SeqRight,
    SeqHome,
    SeqEnd,
    SeqPgUp,
    SeqPgDn,
    SeqIns,
    SeqDel,
    SeqF1,
    SeqF2,
    SeqF3,
    SeqF4,
    SeqF5,
    SeqF6,
    SeqF7,
    SeqF8,
    SeqF9,
    SeqF10,
    SeqF11,
    SeqF12,
    SeqShiftTab,
    SeqKeyCount,
    NoSeqKey = 0xFF,
};
enum Modifier : std::uint8_t { ModNone, ModShift, ModCtrl, ModAlt };

// Scan code of each key under each modifier (none, Shift, Ctrl, Alt); 0 where the PC keyboard
// gives no keystroke the installer knows, so the press is dropped.
constexpr std::uint8_t SeqScan[SeqKeyCount][4] = {
    {72, 72, 141, 0},      // Up
    {80, 80, 145, 0},      // Down
    {75, 75, 115, 0},      // Left
    {77, 77, 116, 0},      // Right
    {71, 71, 119, 0},      // Home
    {79, 79, 117, 0},      // End
    {73, 73, 132, 0},      // PgUp
    {81, 81, 118, 0},      // PgDn
    {82, 82, 0, 0},        // Ins
    {83, 83, 0, 0},        // Del
    {59, 84, 94, 104},     // F1
    {60, 85, 95, 105},     // F2
    {61, 86, 96, 106},     // F3
    {62, 87, 97, 107},     // F4
    {63, 88, 98, 108},     // F5
    {64, 89, 99, 109},     // F6
    {65, 90, 100, 110},    // F7
    {66, 91, 101, 111},    // F8
    {67, 92, 102, 112},    // F9
    {68, 93, 103, 113},    // F10
    {133, 135, 137, 139},  // F11
    {134, 136, 138, 140},  // F12
    {15, 15, 0, 0},        // Shift-Tab (the Tab key, always shifted)
};

constexpr int MaxParams = 4;
constexpr int MaxParamValue = 9999;

void PushKey(std::vector<TermInput>& out, std::uint8_t ch, std::uint8_t scan) {
    out.push_back(TermInput{TermInputKind::Key, ch, scan, 0});
}

// Reports a sequence key under a modifier, when the PC keyboard has a keystroke for it.
void PushSeqKey(std::vector<TermInput>& out, SeqKey key, Modifier mod) {
    if (key == NoSeqKey) return;
    std::uint8_t scan = SeqScan[key][mod];
    if (scan != 0) PushKey(out, 0, scan);
}

// Reports a typed Unicode character as its code page 437 code; a character the code page lacks
// is dropped, and so are the codes that a key never types as text (NUL, and 3, which is Ctrl-C).
void PushCharacter(std::vector<TermInput>& out, char32_t ch) {
    int code = UnicodeToCp437(ch);
    if (code <= 0 || code == CtrlCByte) return;
    PushKey(out, static_cast<std::uint8_t>(code), 0);
}

// The modifier of an xterm modifier parameter (1 + shift 1, alt 2, ctrl 4, meta 8). The PC
// keyboard gives Alt before Ctrl before Shift when several are held.
Modifier ModifierOf(int param, bool alt) {
    int bits = param >= 2 ? param - 1 : 0;
    if (alt || (bits & 2) != 0 || (bits & 8) != 0) return ModAlt;
    if ((bits & 4) != 0) return ModCtrl;
    if ((bits & 1) != 0) return ModShift;
    return ModNone;
}

// The key of a final letter shared by the CSI and SS3 forms.
SeqKey KeyOfLetter(std::uint8_t final) {
    switch (final) {
        case 'A':
            return SeqUp;
        case 'B':
            return SeqDown;
        case 'C':
            return SeqRight;
        case 'D':
            return SeqLeft;
        case 'H':
            return SeqHome;
        case 'F':
            return SeqEnd;
        case 'P':
            return SeqF1;
        case 'Q':
            return SeqF2;
        case 'R':
            return SeqF3;
        case 'S':
            return SeqF4;
        default:
            return NoSeqKey;
    }
}

// The arrow of rxvt's lower-case finals (a Up, b Down, c Right, d Left).
SeqKey KeyOfLowerArrow(std::uint8_t final) {
    switch (final) {
        case 'a':
            return SeqUp;
        case 'b':
            return SeqDown;
        case 'c':
            return SeqRight;
        case 'd':
            return SeqLeft;
        default:
            return NoSeqKey;
    }
}

// The key of a "CSI n ~" number; `shifted` is set for the numbers that rxvt and the Linux
// console send for Shift-F3 .. Shift-F10 (VT220's F13 .. F20). 23 and 24 are taken as F11 and
// F12, as xterm sends them, although those terminals also send them for Shift-F1 and Shift-F2.
SeqKey KeyOfNumber(int number, bool& shifted) {
    shifted = false;
    switch (number) {
        case 1:
        case 7:
            return SeqHome;
        case 2:
            return SeqIns;
        case 3:
            return SeqDel;
        case 4:
        case 8:
            return SeqEnd;
        case 5:
            return SeqPgUp;
        case 6:
            return SeqPgDn;
        case 11:
        case 12:
        case 13:
        case 14:
        case 15:
            return static_cast<SeqKey>(SeqF1 + (number - 11));
        case 17:
        case 18:
        case 19:
        case 20:
        case 21:
            return static_cast<SeqKey>(SeqF6 + (number - 17));
        case 23:
            return SeqF11;
        case 24:
            return SeqF12;
        case 25:
        case 26:
            shifted = true;
            return static_cast<SeqKey>(SeqF3 + (number - 25));
        case 28:
        case 29:
            shifted = true;
            return static_cast<SeqKey>(SeqF5 + (number - 28));
        case 31:
        case 32:
        case 33:
        case 34:
            shifted = true;
            return static_cast<SeqKey>(SeqF7 + (number - 31));
        default:
            return NoSeqKey;
    }
}

// A key typed with Alt, which a terminal sends as Esc and the key.
void PushAltKey(std::vector<TermInput>& out, std::uint8_t byte) {
    if (byte >= 'a' && byte <= 'z') {
        PushKey(out, 0, AltLetterScan[byte - 'a']);
    } else if (byte >= 'A' && byte <= 'Z') {
        PushKey(out, 0, AltLetterScan[byte - 'A']);
    } else if (byte >= '1' && byte <= '9') {
        PushKey(out, 0, static_cast<std::uint8_t>(ScanAltDigit1 + (byte - '1')));
    } else if (byte == '0') {
        PushKey(out, 0, static_cast<std::uint8_t>(ScanAltDigit1 + 9));
    } else if (byte == '-') {
        PushKey(out, 0, ScanAltMinus);
    } else if (byte == '=') {
        PushKey(out, 0, ScanAltEquals);
    } else if (byte == DelByte || byte == 0x08) {
        PushKey(out, 0, ScanAltBackspace);
    }
    // Alt with any other key gives no keystroke the installer knows: dropped.
}

// A mouse report: a button pressed or released. Motion reports change nothing, and neither does
// the middle button.
void MouseChange(TermKeys& keys, std::vector<TermInput>& out, int button, bool press) {
    std::uint16_t bit = button == 0 ? 1 : button == 2 ? 2 : 0;
    std::uint16_t word = keys.buttons;
    if (press) {
        word = static_cast<std::uint16_t>(word | bit);
    } else {
        word = static_cast<std::uint16_t>(word & ~bit);
    }
    if (word == keys.buttons) return;
    keys.buttons = word;
    out.push_back(TermInput{TermInputKind::Buttons, 0, 0, word});
}

// A turn of the wheel (button code 64 up, 65 down): a keystroke of the scan code that stands for
// it, which the console keeps only while a panel asks for the wheel.
void WheelTurn(std::vector<TermInput>& out, int code) {
    if ((code & 3) > 1) return;  // the wheel's sideways turns
    out.push_back(
        TermInput{TermInputKind::Key, 0, (code & 1) != 0 ? WheelDownScan : WheelUpScan, 0});
}

// The X10 report: CSI M, then the button byte and two coordinate bytes, each offset by 32.
// Button 3 is a release without saying which button, so it lets go of all of them.
void X10Mouse(TermKeys& keys, std::vector<TermInput>& out, std::uint8_t buttonByte) {
    int code = buttonByte - 32;
    if (code >= 0 && (code & 0x60) == 0x40) {
        WheelTurn(out, code);
        return;
    }
    if (code < 0 || (code & 0x60) != 0) return;  // motion (32)
    int button = code & 3;
    if (button == 3) {
        if (keys.buttons == 0) return;
        keys.buttons = 0;
        out.push_back(TermInput{TermInputKind::Buttons, 0, 0, 0});
        return;
    }
    MouseChange(keys, out, button, true);
}

// The parameters of a control sequence: up to MaxParams numbers separated by ';' (an empty
// one is 0). False when the bytes hold anything else (sub-parameters, intermediates).
bool ReadParams(const std::uint8_t* s, int n, int* values, int& count) {
    count = 0;
    if (n == 0) return true;
    int value = 0;
    for (int i = 0; i < n; ++i) {
        std::uint8_t b = s[i];
        if (b >= '0' && b <= '9') {
            value = value * 10 + (b - '0');
            if (value > MaxParamValue) value = MaxParamValue;
        } else if (b == ';') {
            if (count < MaxParams) values[count++] = value;
            value = 0;
        } else {
            return false;
        }
    }
    if (count < MaxParams) values[count++] = value;
    return true;
}

// What a complete CSI sequence stands for: `s` holds its parameter and intermediate bytes.
void CsiMeaning(TermKeys& keys, std::vector<TermInput>& out, const std::uint8_t* s, int n,
                std::uint8_t final, bool alt) {
    int values[MaxParams] = {0, 0, 0, 0};
    int count = 0;
    if (n > 0 && s[0] == '<') {
        // SGR mouse report: button, column, row; M for a press, m for a release.
        if ((final != 'M' && final != 'm') || !ReadParams(s + 1, n - 1, values, count) || count < 3)
            return;  // a report that does not read is dropped
        if (values[0] < 32) {
            MouseChange(keys, out, values[0] & 3, final == 'M');
        } else if (final == 'M' && (values[0] & 0x60) == 0x40) {
            WheelTurn(out, values[0]);
        }
        return;
    }
    if (!ReadParams(s, n, values, count)) return;  // private or unknown forms are dropped
    int modParam = count >= 2 ? values[1] : 0;
    switch (final) {
        case 'Z':
            PushSeqKey(out, SeqShiftTab, ModShift);
            return;
        case 'a':
        case 'b':
        case 'c':
        case 'd':
            PushSeqKey(out, KeyOfLowerArrow(final), alt ? ModAlt : ModShift);
            return;
        case '~':
        case '$':
        case '^':
        case '@': {
            if (count < 1) return;
            bool shifted = false;
            SeqKey key = KeyOfNumber(values[0], shifted);
            Modifier mod = final == '~'   ? ModifierOf(modParam, alt)
                           : alt          ? ModAlt
                           : final == '$' ? ModShift
                                          : ModCtrl;
            if (shifted && mod == ModNone) mod = ModShift;
            PushSeqKey(out, key, mod);
            return;
        }
        default:
            PushSeqKey(out, KeyOfLetter(final), ModifierOf(modParam, alt));
            return;
    }
}

// Reads a pending CSI sequence; `body` is what follows "Esc [".
Parse ParseCsi(TermKeys& keys, std::vector<TermInput>& out, const std::uint8_t* body, int m,
               bool alt) {
    if (m == 0) return Parse::More;
    std::uint8_t newest = body[m - 1];
    if (body[0] == '[') {
        // The Linux console's F1 .. F5: CSI [ A .. E.
        if (m == 1) return Parse::More;
        if (newest < 0x20 || newest >= DelByte) return Parse::Abort;
        if (newest >= 'A' && newest <= 'E') {
            PushSeqKey(out, static_cast<SeqKey>(SeqF1 + (newest - 'A')), alt ? ModAlt : ModNone);
        }
        return Parse::Done;
    }
    if (body[0] == 'M') {
        // X10 mouse report: three bytes follow, each at least 32.
        if (m > 1 && newest < 0x20) return Parse::Abort;
        if (m < 4) return Parse::More;
        X10Mouse(keys, out, body[1]);
        return Parse::Done;
    }
    bool rxvtFinal = newest == '$' && m >= 2 && body[0] >= '0' && body[0] <= '9';
    if (!rxvtFinal && newest >= 0x20 && newest <= 0x3F)
        return Parse::More;  // params, intermediates
    if (!rxvtFinal && (newest < 0x40 || newest > 0x7E)) return Parse::Abort;
    CsiMeaning(keys, out, body, m - 1, newest, alt);
    return Parse::Done;
}

// Reads a pending SS3 sequence; `body` is what follows "Esc O" (an optional modifier, then the
// final byte).
Parse ParseSs3(std::vector<TermInput>& out, const std::uint8_t* body, int m, bool alt) {
    if (m == 0) return Parse::More;
    std::uint8_t final = body[m - 1];
    if ((final >= '0' && final <= '9') || final == ';') return Parse::More;
    if (final < 0x40 || final > 0x7E) return Parse::Abort;
    int values[MaxParams] = {0, 0, 0, 0};
    int count = 0;
    if (!ReadParams(body, m - 1, values, count)) return Parse::Done;
    int modParam = count > 0 ? values[count - 1] : 0;
    // The keypad in application mode sends SS3 and a letter for its keys.
    constexpr char KeypadText[] = "*+,-./0123456789";
    if (final == 'M') {
        if (!alt) PushKey(out, KeyEnter, 0);
    } else if (final == 'X') {
        if (!alt) PushKey(out, '=', 0);
    } else if (final >= 'j' && final <= 'y') {
        if (!alt) PushKey(out, static_cast<std::uint8_t>(KeypadText[final - 'j']), 0);
    } else if (KeyOfLowerArrow(final) != NoSeqKey) {
        PushSeqKey(out, KeyOfLowerArrow(final), alt ? ModAlt : ModCtrl);  // rxvt's Ctrl-arrows
    } else {
        PushSeqKey(out, KeyOfLetter(final), ModifierOf(modParam, alt));
    }
    return Parse::Done;
}

// Reads the pending bytes that start with Esc.
Parse ParseEscape(TermKeys& keys, std::vector<TermInput>& out) {
    const std::uint8_t* p = keys.pending;
    int length = keys.length;
    int at = 1;
    bool alt = false;
    if (p[1] == EscByte) {
        // Esc before a sequence: the key of the sequence, typed with Alt.
        if (length == 2) return Parse::More;
        alt = true;
        at = 2;
    }
    if (p[at] == '[') return ParseCsi(keys, out, p + at + 1, length - at - 1, alt);
    if (p[at] == 'O') return ParseSs3(out, p + at + 1, length - at - 1, alt);
    PushAltKey(out, p[1]);
    return Parse::Done;
}

// Reads the pending bytes of a UTF-8 character; invalid forms (overlong, surrogates, beyond
// U+10FFFF) stop at the byte that shows it.
Parse ParseUtf8(std::vector<TermInput>& out, const std::uint8_t* p, int length) {
    std::uint8_t lead = p[0];
    int need = lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    std::uint8_t newest = p[length - 1];
    if ((newest & 0xC0) != 0x80) return Parse::Abort;
    if (length == 2 && ((lead == 0xE0 && newest < 0xA0) || (lead == 0xED && newest > 0x9F) ||
                        (lead == 0xF0 && newest < 0x90) || (lead == 0xF4 && newest > 0x8F))) {
        return Parse::Abort;
    }
    if (length < need) return Parse::More;
    char32_t ch = lead & (0xFF >> (need + 1));
    for (int i = 1; i < need; ++i) ch = (ch << 6) | (p[i] & 0x3F);
    PushCharacter(out, ch);
    return Parse::Done;
}

// A byte with nothing pending: a key of its own, or the start of a sequence or character.
void StartByte(TermKeys& keys, std::uint8_t byte, std::uint64_t nowMs,
               std::vector<TermInput>& out) {
    bool starts = byte == EscByte || (keys.utf8 && byte >= 0xC2 && byte <= 0xF4);
    if (starts) {
        keys.pending[0] = byte;
        keys.length = 1;
        keys.startedMs = nowMs;
    } else if (byte == 0) {
        PushKey(out, 0, ScanCtrl2);
    } else if (byte == DelByte) {
        PushKey(out, KeyBackspace, 0);
    } else if (byte < 0x80) {
        PushKey(out, byte, 0);  // characters, and Ctrl+letter as codes 1..26
    } else if (!keys.utf8 && byte >= 0xA0) {
        PushCharacter(out, byte);  // ISO 8859-1 text
    }
    // Anything else is a stray byte (a UTF-8 continuation, a C1 control): dropped.
}

// Takes one byte.
void StepByte(TermKeys& keys, std::uint8_t byte, std::uint64_t nowMs, std::vector<TermInput>& out) {
    if (keys.skipping) {
        if (byte >= 0x40 && byte <= 0x7E) {
            keys.skipping = false;  // the final byte ends the overlong sequence
            return;
        }
        if (byte >= 0x20 && byte <= 0x3F) return;
        keys.skipping = false;  // a control or non-ASCII byte ends the skip and counts itself
    }
    // Ctrl-C is Ctrl-Break, and Ctrl-Z suspends the program; either wins over whatever was
    // unfinished, and neither is ever a keystroke.
    if (byte == CtrlCByte || byte == CtrlZByte) {
        keys.length = 0;
        TermInputKind kind = byte == CtrlCByte ? TermInputKind::Break : TermInputKind::Suspend;
        out.push_back(TermInput{kind, 0, 0, 0});
        return;
    }
    if (keys.length == 0) {
        StartByte(keys, byte, nowMs, out);
        return;
    }
    if (keys.length == 2 && keys.pending[0] == EscByte && keys.pending[1] == EscByte &&
        byte != '[' && byte != 'O') {
        // Two Escs and no sequence: the first was the Esc key; the second starts afresh.
        PushKey(out, KeyEsc, 0);
        keys.length = 1;
        StepByte(keys, byte, nowMs, out);
        return;
    }
    if (keys.length == TermSequenceMax) {
        keys.length = 0;
        keys.skipping = true;
        StepByte(keys, byte, nowMs, out);
        return;
    }
    keys.pending[keys.length++] = byte;
    Parse result = keys.pending[0] == EscByte ? ParseEscape(keys, out)
                                              : ParseUtf8(out, keys.pending, keys.length);
    if (result == Parse::More) return;
    keys.length = 0;
    if (result == Parse::Abort) StartByte(keys, byte, nowMs, out);
}

}  // namespace

void TermKeysInit(TermKeys& keys, bool utf8) {
    keys = TermKeys{};
    keys.utf8 = utf8;
}

void TermKeysFeed(TermKeys& keys, const std::uint8_t* bytes, std::size_t count, std::uint64_t nowMs,
                  std::vector<TermInput>& out) {
    for (std::size_t i = 0; i < count; ++i) StepByte(keys, bytes[i], nowMs, out);
}

int TermKeysWaitMs(const TermKeys& keys, std::uint64_t nowMs) {
    if (keys.length == 0 && !keys.skipping) return -1;
    std::uint64_t waited = nowMs >= keys.startedMs ? nowMs - keys.startedMs : 0;
    return waited >= EscTimeoutMs ? 0 : static_cast<int>(EscTimeoutMs - waited);
}

void TermKeysExpire(TermKeys& keys, std::uint64_t nowMs, std::vector<TermInput>& out) {
    if (TermKeysWaitMs(keys, nowMs) != 0) return;
    keys.skipping = false;
    const std::uint8_t* p = keys.pending;
    int at = 0;
    if (keys.length >= 2 && p[0] == EscByte && p[1] == EscByte) {
        PushKey(out, KeyEsc, 0);
        at = 1;
    }
    int rest = keys.length - at;
    if (rest == 1 && p[at] == EscByte) {
        PushKey(out, KeyEsc, 0);
    } else if (rest == 2 && p[at] == EscByte) {
        PushAltKey(out, p[at + 1]);  // Esc [ and Esc O, typed as Alt keys and left alone
    }
    // Anything longer that stopped halfway is no key: dropped.
    keys.length = 0;
}

// ---- The button pacer -----------------------------------------------------------------------

void ButtonPacerInit(ButtonPacer& pacer) {
    pacer = ButtonPacer{};
}

void ButtonPacerPush(ButtonPacer& pacer, std::uint16_t buttons) {
    std::uint16_t last = pacer.count > 0 ? pacer.queue[pacer.count - 1] : pacer.shown;
    if (buttons == last) return;
    if (pacer.count == ButtonQueueMax) {
        pacer.queue[pacer.count - 1] = buttons;
    } else {
        pacer.queue[pacer.count++] = buttons;
    }
}

bool ButtonPacerNext(ButtonPacer& pacer, std::uint64_t nowMs, std::uint16_t& buttons) {
    if (pacer.count == 0 || nowMs < pacer.nextDueMs) return false;
    buttons = pacer.queue[0];
    for (int i = 1; i < pacer.count; ++i) pacer.queue[i - 1] = pacer.queue[i];
    --pacer.count;
    pacer.shown = buttons;
    pacer.nextDueMs = nowMs + ButtonHoldMs;
    return true;
}

int ButtonPacerWaitMs(const ButtonPacer& pacer, std::uint64_t nowMs) {
    if (pacer.count == 0) return -1;
    return nowMs >= pacer.nextDueMs ? 0 : static_cast<int>(pacer.nextDueMs - nowMs);
}
