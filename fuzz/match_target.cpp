// The matching target: the input's first byte is the length of a mask, the bytes after it the
// mask and then a member name (each cut to 255, the longest text a name or a mask holds).
// MatchesMask runs both ways round and WildMatch directly on the two texts, and the properties
// that follow from the matching rules are checked:
//   - "*.*" matches every name without wildcards (member names hold none), which is what makes
//     the installer's one mask take every member; and "*" matches every such text. (A "?" on
//     the other side pairs with the star as with any one character, so these hold for names
//     without wildcards only.)
//   - two texts without "?" or "*" match exactly when they are equal with a-z taken as A-Z;
//   - upper-casing a-z on either side never changes a result, since letters are compared so.
#include <string>

#include "decode/wildcard.h"
#include "fuzz/harness.h"
#include "fuzz/targets.h"
#include "screen/direct.h"

namespace {

constexpr std::size_t MaxText = 255;

bool HasWildcards(const std::string& text) {
    return text.find_first_of("?*") != std::string::npos;
}

}  // namespace

int FuzzMatching(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    BeginRun();
    std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::string mask = rest.substr(0, data[0]);
    std::string name = rest.substr(mask.size(), MaxText);

    MatchesMask(mask, name);
    MatchesMask(name, mask);
    bool matched = WildMatch(mask, name);
    if (!HasWildcards(name)) {
        FuzzCheck(MatchesMask("*.*", name), "\"*.*\" does not match a member name");
        FuzzCheck(WildMatch("*", name) && WildMatch(name, "*"), "\"*\" does not match a text");
        if (!HasWildcards(mask)) {
            FuzzCheck(matched == (UpperText(mask) == UpperText(name)),
                      "texts without wildcards match other than by equality");
        }
    }
    FuzzCheck(
        WildMatch(UpperText(mask), name) == matched && WildMatch(mask, UpperText(name)) == matched,
        "upper-casing a text changes whether it matches");
    return 0;
}
