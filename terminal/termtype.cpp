// Choosing the terminal type and its entry, and what the terminal is driven with (see
// termtype.h). Only BackendStart calls in here; the rest of the wing reads `Chosen`.
#include "terminal/termtype.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "platform/codepage.h"

namespace terminal {

ChosenTerminal Chosen;

namespace {

// Families of terminal types that speak xterm's language: a TERM of one of these names, or of
// one of them followed by "-" and more (xterm-kitty, st-256color), that has no terminfo entry
// on this machine (common over ssh) is driven as the first of FallbackTypes that has one.
constexpr const char* XtermFamilies[] = {"xterm",   "kitty",   "alacritty", "foot",
                                         "wezterm", "st",      "ghostty",   "contour",
                                         "gnome",   "konsole", "vte"};
constexpr const char* FallbackTypes[] = {"xterm-256color", "xterm"};
constexpr const char* SuggestedType = "xterm-256color";

// A terminfo string capability without its padding, or "" when the terminal has none.
std::string CodeOf(const char* name) {
    return TerminfoWithoutPadding(TerminfoString(Chosen.entry, name));
}

// A terminfo string capability that is a template, or null when the terminal has none.
const char* TemplateOf(const char* name) {
    return TerminfoString(Chosen.entry, name);
}

// The colour depth of this terminal and the codes that set its colours.
ColourDepth ChooseDepth() {
    DrawCodes& codes = Chosen.codes;
    codes.textColour = TemplateOf("setaf");
    codes.backColour = TemplateOf("setab");
    codes.adapterOrder = false;
    if (codes.textColour == nullptr || codes.backColour == nullptr) {
        codes.textColour = TemplateOf("setf");
        codes.backColour = TemplateOf("setb");
        codes.adapterOrder = true;
    }
    DepthFacts facts;
    facts.forced = std::getenv("SFX_COLORS");
    facts.noColour = std::getenv("NO_COLOR");
    facts.colourTerm = std::getenv("COLORTERM");
    facts.termName = Chosen.typeUsed.c_str();
    facts.terminfoColours = TerminfoNumber(Chosen.entry, "colors");
    facts.terminfoCodes = codes.textColour != nullptr && codes.backColour != nullptr;
    DepthChoice choice = ChooseColourDepth(facts);
    Chosen.ownColourCodes = choice.ownCodes;
    return choice.depth;
}

// The codes that set a terminal colour as text or background colour.
std::string ColourCodes(int colour, bool background) {
    if (colour < 0) return "";
    if (Chosen.ownColourCodes) return "\033[" + SgrOfColour(colour, background) + "m";
    // setf and setb count blue, green, red as the adapter does.
    int number = Chosen.codes.adapterOrder && colour < 8
                     ? TerminalColour(colour, ColourDepth::Eight)
                     : colour;
    return TerminfoWithoutPadding(
        TerminfoExpand(background ? Chosen.codes.backColour : Chosen.codes.textColour, number)
            .c_str());
}

// Reads the terminfo codes cells are drawn with, and the style and codes of every attribute.
void ChooseDrawCodes() {
    DrawCodes& codes = Chosen.codes;
    codes.moveTo = TemplateOf("cup");
    codes.plain = CodeOf("sgr0");
    if (codes.plain.empty()) codes.plain = "\033[m";
    codes.bold = CodeOf("bold");
    codes.blink = CodeOf("blink");
    codes.reverse = CodeOf("rev");
    codes.underline = CodeOf("smul");
    codes.lineSetOn = CodeOf("smacs");
    codes.lineSetOff = CodeOf("rmacs");
    codes.wrapOff = CodeOf("rmam");
    codes.wrapOn = CodeOf("smam");
    codes.lineSetEnable = CodeOf("enacs");
    codes.lastCellScrolls = TerminfoFlag(Chosen.entry, "am") && !TerminfoFlag(Chosen.entry, "xenl");
    codes.clear = CodeOf("clear");
    codes.clearToEnd = CodeOf("ed");
    codes.cursorOff = CodeOf("civis");
    codes.cursorOn = CodeOf("cnorm");
    codes.altOn = CodeOf("smcup");
    codes.altOff = CodeOf("rmcup");
    if (codes.altOn.empty() || codes.altOff.empty()) {
        codes.altOn.clear();  // an alternate screen only where it can also be left
        codes.altOff.clear();
    }
    for (int blink = 0; blink < 2; ++blink) {
        for (int attr = 0; attr < 256; ++attr) {
            CellStyle style =
                StyleOfAttr(static_cast<std::uint8_t>(attr), blink != 0, Chosen.depth);
            std::string set;
            if (style.bold) set += codes.bold;
            if (style.blink) set += codes.blink;
            if (style.reverse) set += codes.reverse;
            if (style.underline) set += codes.underline;
            set += ColourCodes(style.fg, false) + ColourCodes(style.bg, true);
            Chosen.styles[blink][attr] = style;
            Chosen.styleCodes[blink][attr] = set;
        }
    }
}

// How each code page 437 code is shown: its Unicode character where the locale is UTF-8 and
// the character takes one column, else (outside UTF-8, where terminals may ignore the set) the
// line-drawing letter where the terminal has it, else an ASCII stand-in.
void ChooseGlyphs(bool unicode) {
    char lineSet[128] = {};  // the byte each line-drawing letter is sent as, 0 when none
    const char* acsc = TerminfoString(Chosen.entry, "acsc");
    if (acsc != nullptr && !Chosen.codes.lineSetOn.empty() && !Chosen.codes.lineSetOff.empty()) {
        for (const char* p = acsc; p[0] != '\0' && p[1] != '\0'; p += 2) {
            auto letter = static_cast<unsigned char>(p[0]);
            if (letter < 128) lineSet[letter] = p[1];
        }
    }
    for (int code = 0; code < 256; ++code) {
        Glyph glyph = GlyphOfCode(static_cast<std::uint8_t>(code));
        GlyphOut& out = Chosen.glyphs[code];
        out = GlyphOut{std::string(1, glyph.ascii), false};
        if (unicode) {
            if (wcwidth(static_cast<wchar_t>(glyph.unicode)) == 1) {
                out.text.clear();
                AppendUtf8(out.text, glyph.unicode);
            }
        } else if (glyph.lineSet != 0 && lineSet[static_cast<unsigned char>(glyph.lineSet)] != 0) {
            out =
                GlyphOut{std::string(1, lineSet[static_cast<unsigned char>(glyph.lineSet)]), true};
        }
    }
}

// Whether terminfo knows the terminal type (`known`: it has an entry, and one of a terminal a
// screen program can drive) and it can place the cursor, with its entry in `entry`; else false
// with the reason.
bool TerminalTypeUsable(const char* termName, bool& known, std::string& reason,
                        TerminfoEntry& entry) {
    known = TerminfoLoad(termName, entry) && TerminfoScreenType(entry);
    if (!known) {
        reason = std::string("the terminal type \"") + termName +
                 "\" (TERM) has no terminfo entry on this machine";
        return false;
    }
    bool usable = TerminfoString(entry, "cup") != nullptr;
    if (!usable) {
        reason =
            std::string("the terminal type \"") + termName + "\" (TERM) cannot place the cursor";
    }
    return usable;
}

// Whether a terminal type's name is of a family that speaks xterm's language.
bool SpeaksXterm(const std::string& name) {
    for (const char* family : XtermFamilies) {
        std::size_t length = std::strlen(family);
        if (name.compare(0, length, family) == 0 &&
            (name.size() == length || name[length] == '-')) {
            return true;
        }
    }
    return false;
}

}  // namespace

// The terminfo entry to drive the terminal with: TERM itself, or for a TERM of the xterm
// family that has no entry here, the first fallback that has one. False with the reason (which
// suggests a TERM that works) when there is none.
bool ChooseTerminalType(const char* termName, std::string& reason) {
    bool known = false;
    Chosen.typeAsked.clear();
    Chosen.typeUsed = termName;
    if (TerminalTypeUsable(termName, known, reason, Chosen.entry)) return true;
    if (known) return false;
    if (SpeaksXterm(termName)) {
        for (const char* fallback : FallbackTypes) {
            std::string ignored;
            if (TerminalTypeUsable(fallback, known, ignored, Chosen.entry)) {
                Chosen.typeAsked = termName;
                Chosen.typeUsed = fallback;
                return true;
            }
        }
    }
    reason += std::string("; try TERM=") + SuggestedType;
    return false;
}

void ChooseLook(bool unicode) {
    Chosen.depth = ChooseDepth();
    ChooseDrawCodes();
    ChooseGlyphs(unicode);
}

void ChooseExtras() {
    Chosen.altScreen = !Chosen.codes.altOn.empty();
    Chosen.setShape = TemplateOf("Ss");
    Chosen.mouse =
        TemplateOf("kmous") != nullptr || Chosen.typeUsed.find("xterm") != std::string::npos;
}

}  // namespace terminal
