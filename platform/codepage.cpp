// Code page 437 and UTF-8: a constant table of the 256 Unicode characters, and its inverse built
// on first use as a sorted list of (character, code) pairs.
#include "platform/codepage.h"

#include <algorithm>
#include <array>
#include <utility>

namespace {

// Converts text between one-byte code page 437 and UTF-8, and spells out unprintable parts of
// names. Towards UTF-8, a byte indexes the table below and AppendUtf8 encodes the result; the
// other way, DecodeUtf8 yields a character and UnicodeToCp437 searches the inverse table for its
// code. Both report failure as -1, and each caller decides whether to stop, substitute or escape.
// DecodeUtf8 moves the position forward on every path, which is what ends its callers' loops. The
// only shared state is the two tables, which do not change once built.
constexpr char32_t Cp437Table[256] = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 08
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 18
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,  // 20
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,  // 28
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,  // 30
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,  // 38
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,  // 40
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,  // 48
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,  // 50
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,  // 58
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,  // 60
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,  // 68
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,  // 70
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,  // 78
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8
};

using ReverseEntry = std::pair<char32_t, std::uint8_t>;

// Every character that converts back: the 256 table entries and the ASCII control characters.
const std::array<ReverseEntry, 256 + 32>& ReverseTable() {
    // A function-local static is initialised once, on the first call, even if several threads
    // arrive together.
    static const std::array<ReverseEntry, 256 + 32> table = [] {
        std::array<ReverseEntry, 256 + 32> t{};
        for (int code = 0; code < 256; ++code) {
            t[static_cast<std::size_t>(code)] = {Cp437Table[code], static_cast<std::uint8_t>(code)};
        }
        // Codes 1..31 take slots 256..286, leaving 287 for DEL. None of these characters is in the
        // main table, so no character occurs twice: U+0001 and U+263A are separate keys that both
        // give code 1.
        for (int code = 1; code < 32; ++code) {
            t[static_cast<std::size_t>(255 + code)] = {static_cast<char32_t>(code),
                                                       static_cast<std::uint8_t>(code)};
        }
        t[287] = {0x7F, 0x7F};
        // Pairs order by character first, which the binary search in UnicodeToCp437 depends on.
        std::sort(t.begin(), t.end());
        return t;
    }();
    return table;
}

// Whether a printable character of the host's UTF-8 must still be spelled out: the marks that
// embed, override or isolate a direction, or separate lines or paragraphs, would rearrange
// the text that follows the name.
bool StirsTheText(char32_t ch) {
    return ch == 0x061C || ch == 0x200E || ch == 0x200F || (ch >= 0x2028 && ch <= 0x202E) ||
           (ch >= 0x2066 && ch <= 0x2069);
}

// Appends "\x" and two hexadecimal digits, or "\u" and four.
void AppendEscape(std::string& out, char kind, unsigned value) {
    constexpr char Digits[] = "0123456789abcdef";
    out += '\\';
    out += kind;
    for (int shift = kind == 'x' ? 4 : 12; shift >= 0; shift -= 4)
        out += Digits[(value >> shift) & 0xF];
}

}  // namespace

// The caller must ensure pos < text.size(), because the lead byte is read without a check. A
// failure skips only one byte, so a valid character after a broken sequence is still found: E2 41
// gives -1, then 'A'.
long DecodeUtf8(std::string_view text, std::size_t& pos) {
    // Plain char may be signed; without the cast a byte such as E2 would widen to a huge value and
    // miss every range below.
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned lead = byte(pos);
    int extra;
    char32_t ch;
    if (lead < 0x80) {
        ++pos;
        return lead;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        extra = 1;
        ch = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        extra = 2;
        ch = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        extra = 3;
        ch = lead & 0x07;
    } else {
        // Stray continuation bytes (80..BF) end here, as do C0 and C1, which could only begin
        // overlong forms, and F5..FF, which would exceed U+10FFFF.
        ++pos;
        return -1;
    }
    // pos + extra is the index of the last byte needed, so equality already means the text is cut
    // short.
    if (pos + static_cast<std::size_t>(extra) >= text.size()) {
        ++pos;
        return -1;
    }
    for (int i = 1; i <= extra; ++i) {
        unsigned next = byte(pos + static_cast<std::size_t>(i));
        if ((next & 0xC0) != 0x80) {
            ++pos;
            return -1;
        }
        // Each continuation byte adds six bits: E2 98 BA goes 0x2, 0x98, 0x263A.
        ch = (ch << 6) | (next & 0x3F);
    }
    // Reject overlong forms, surrogates and values beyond Unicode.
    if ((extra == 2 && ch < 0x800) || (extra == 3 && (ch < 0x10000 || ch > 0x10FFFF)) ||
        (ch >= 0xD800 && ch <= 0xDFFF)) {
        // Two-byte forms need no overlong check, since a lead of C2 or more gives at least 0x80.
        // ED A0 80 decodes to 0xD800 and is refused here.
        ++pos;
        return -1;
    }
    pos += static_cast<std::size_t>(extra) + 1;
    return static_cast<long>(ch);
}

char32_t Cp437ToUnicode(std::uint8_t code) {
    return Cp437Table[code];
}

int UnicodeToCp437(char32_t ch) {
    const auto& table = ReverseTable();
    // Code 0 makes this the smallest possible pair for ch, so the search lands on the character's
    // entry if there is one.
    auto it = std::lower_bound(table.begin(), table.end(), ReverseEntry{ch, 0});
    if (it != table.end() && it->first == ch) return it->second;
    return -1;
}

void AppendUtf8(std::string& out, char32_t ch) {
    if (ch < 0x80) {
        out += static_cast<char>(ch);
    } else if (ch < 0x800) {
        out += static_cast<char>(0xC0 | (ch >> 6));
        out += static_cast<char>(0x80 | (ch & 0x3F));
    } else if (ch < 0x10000) {
        // For example, U+2551 becomes E2 95 91.
        out += static_cast<char>(0xE0 | (ch >> 12));
        out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (ch & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (ch >> 18));
        out += static_cast<char>(0x80 | ((ch >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (ch & 0x3F));
    }
}

std::string Cp437ToUtf8(std::string_view text) {
    std::string out;
    // A lower bound only: codes outside ASCII grow to two or three bytes.
    out.reserve(text.size());
    for (char c : text) AppendUtf8(out, Cp437Table[static_cast<unsigned char>(c)]);
    return out;
}

bool Utf8ToCp437(std::string_view text, std::string& out) {
    // text must not view out's own buffer, which is emptied here before text is read.
    out.clear();
    std::size_t pos = 0;
    while (pos < text.size()) {
        // Printable ASCII is the same in both, and makes up most names.
        if (const char c = text[pos]; c >= 0x20 && c <= 0x7E) {
            out += c;
            ++pos;
            continue;
        }
        long ch = DecodeUtf8(text, pos);
        if (ch < 0) return false;
        int code = UnicodeToCp437(static_cast<char32_t>(ch));
        if (code < 0) return false;
        out += static_cast<char>(code);
    }
    return true;
}

std::string Utf8ToCp437Lossy(std::string_view text) {
    std::string out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        long ch = DecodeUtf8(text, pos);
        // A valid character without a code costs one "?" however many bytes it had, while invalid
        // bytes cost one each.
        int code = ch < 0 ? -1 : UnicodeToCp437(static_cast<char32_t>(ch));
        out += code < 0 ? '?' : static_cast<char>(code);
    }
    return out;
}

std::string ShownName(std::string_view name, NameSet set) {
    std::string out;
    out.reserve(name.size());
    if (set == NameSet::Cp437) {
        for (char c : name) {
            // Only code 0 needs an escape, since the table turns the other control codes into
            // glyphs: 1B shows as U+2190.
            if (c == '\0') {
                AppendEscape(out, 'x', 0);
            } else {
                AppendUtf8(out, Cp437Table[static_cast<unsigned char>(c)]);
            }
        }
        return out;
    }
    std::size_t pos = 0;
    while (pos < name.size()) {
        // DecodeUtf8 moves pos, so the start is kept to reach the raw bytes afterwards.
        const std::size_t at = pos;
        const long ch = DecodeUtf8(name, pos);
        if (ch < 0) {
            AppendEscape(out, 'x', static_cast<unsigned char>(name[at]));
        } else if (ch < 0x20 || ch == 0x7F) {
            AppendEscape(out, 'x', static_cast<unsigned>(ch));
        } else if ((ch >= 0x80 && ch <= 0x9F) || StirsTheText(static_cast<char32_t>(ch))) {
            AppendEscape(out, 'u', static_cast<unsigned>(ch));
        } else {
            // Copies the original bytes of the whole character. A backslash also passes here
            // unescaped, so escapes already in a name are not escaped again.
            out.append(name.substr(at, pos - at));
        }
    }
    return out;
}
