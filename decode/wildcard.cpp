// Wildcard name matching: does a member name match a mask? Only the last component of each
// path counts, compared in two halves: the base name (at most 8 characters) and, if those
// match, the extension (at most 3, without its dot). "?" pairs with exactly one character and
// "*" with any run, the empty one included, on either side; letters a-z match A-Z.
//
// WildMatch works on positions counted from 0 here; it keeps no state between calls. MatchesMask
// keeps the halves of the last mask it was given. Its
// recursion starts just after a "*" each time, so its depth is bounded by the stars in the two
// texts (at most 8 + 8 for base names). Every recursive call matches a tail of the first text
// against a tail of the second, and with several stars on a side the same pair of tails is
// reached along many routes: each pair's result is kept for the rest of the outermost call, so
// the work grows with the product of the two lengths instead of with a power of the stars.
#include "decode/wildcard.h"

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/drives.h"

namespace {

// The letter with a-z taken as A-Z; every other byte unchanged.
char FoldCase(char ch) {
    return (ch >= 'a' && ch <= 'z') ? static_cast<char>(ch - 'a' + 'A') : ch;
}

// Whether a text, from `from` on, holds anything but stars.
bool OnlyStarsFrom(std::string_view text, std::size_t from) {
    while (from < text.size() && text[from] == '*') ++from;
    return from >= text.size();
}

// The results of the tail pairs tried so far in one outermost call, by where the two tails
// start in its two texts.
struct TailResults {
    enum : std::uint8_t { Untried, NoMatch, Matched };
    std::string_view first;           // the outermost call's first text
    std::string_view second;          // and its second
    std::vector<std::uint8_t> known;  // (first.size() + 1) x (second.size() + 1); empty until
                                      // the first recursive call
};

bool Match(std::string_view p, std::string_view t, TailResults& tails);

// Match of two tails of the outermost texts, each pair worked out once.
bool MatchTails(std::string_view p, std::string_view t, TailResults& tails) {
    if (tails.known.empty()) {
        tails.known.assign((tails.first.size() + 1) * (tails.second.size() + 1),
                           TailResults::Untried);
    }
    std::size_t at =
        static_cast<std::size_t>(p.data() - tails.first.data()) * (tails.second.size() + 1) +
        static_cast<std::size_t>(t.data() - tails.second.data());
    if (tails.known[at] == TailResults::Untried) {
        tails.known[at] = Match(p, t, tails) ? TailResults::Matched : TailResults::NoMatch;
    }
    return tails.known[at] == TailResults::Matched;
}

// Whether the text after a star matches a tail of the other text starting at `from` or later;
// the empty tail is never tried. `restIsFirst` tells on which side of Match the rest belongs.
bool MatchesSomeTail(std::string_view rest, std::string_view other, std::size_t from,
                     bool restIsFirst, TailResults& tails) {
    for (std::size_t k = from; k < other.size(); ++k) {
        if (restIsFirst ? MatchTails(rest, other.substr(k), tails)
                        : MatchTails(other.substr(k), rest, tails)) {
            return true;
        }
    }
    return false;
}

// WildMatch on views, which are tails of the outermost call's texts: positions count from 0.
bool Match(std::string_view p, std::string_view t, TailResults& tails) {
    std::size_t i = 0;
    std::size_t j = 0;
    bool ok = true;
    if (p.empty() && t.empty()) return true;
    if (p.empty()) ok = t[0] == '*';
    if (t.empty()) ok = p[0] == '*';
    while (ok && i < p.size() && j < t.size()) {
        if (p[i] == '?' || t[j] == '?') {
            ++i;
            ++j;
        } else if (p[i] == '*') {
            ++i;
            if (i >= p.size()) {
                j = t.size();  // a final star takes the rest of the other text
            } else {
                ok = MatchesSomeTail(p.substr(i), t, j, true, tails);
                if (ok) {
                    i = p.size();
                    j = t.size();
                }
            }
        } else if (t[j] == '*') {
            ++j;
            if (j >= t.size()) {
                i = p.size();
            } else {
                ok = MatchesSomeTail(t.substr(j), p, i, false, tails);
                if (ok) {
                    i = p.size();
                    j = t.size();
                }
            }
        } else if (FoldCase(p[i]) == FoldCase(t[j])) {
            ++i;
            ++j;
        } else {
            ok = false;
        }
    }
    // Whatever is left over on one side matches only if it is all stars.
    if (i >= p.size() && !OnlyStarsFrom(t, j)) ok = false;
    if (j >= t.size() && !OnlyStarsFrom(p, i)) ok = false;
    return ok;
}

// A mask's two halves, as MatchesMask compares them.
struct MaskHalves {
    bool known = false;  // worked out for `mask`
    std::string mask;    // the mask as given
    std::string name;    // its last component's base name
    std::string ext;     // and extension, without the dot
    bool any = false;    // both halves are stars only: every name matches
};

}  // namespace

// Whether the member name's last component matches the mask's: base names first, then
// extensions.
// The mask's halves are worked out once for a run of calls with the same mask, as a pass makes
// for every member; a mask whose halves are both stars matches every name.
bool MatchesMask(const std::string& mask, const std::string& memberName) {
    static MaskHalves last;
    if (!last.known || last.mask != mask) {
        const std::string fullMask = ExpandPath(mask).substr(0, 255);
        last.mask = mask;
        last.name = NamePart(fullMask);
        last.ext = ExtPart(fullMask);
        last.any = OnlyStarsFrom(last.name, 0) && !last.name.empty() &&
                   OnlyStarsFrom(last.ext, 0) && !last.ext.empty();
        last.known = true;
    }
    if (last.any) return true;
    std::string fullName = ExpandPath(memberName).substr(0, 255);
    if (!WildMatch(last.name, NamePart(fullName))) return false;
    return WildMatch(last.ext, ExtPart(fullName));
}

// The base name of the path's last component, at most 8 characters.
std::string NamePart(const std::string& path) {
    std::string dir, name, ext;
    SplitPath(path, dir, name, ext);
    return name;
}

// The extension of the path's last component without its dot, at most 3 characters.
std::string ExtPart(const std::string& path) {
    std::string dir, name, ext;
    SplitPath(path, dir, name, ext);
    if (!ext.empty() && ext[0] == '.') ext.erase(0, 1);
    return ext;
}

// Whether two texts match, each side's "?" and "*" honoured.
bool WildMatch(const std::string& first, const std::string& second) {
    TailResults tails{first, second, {}};
    return Match(first, second, tails);
}
