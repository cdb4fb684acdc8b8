// Compiled terminfo entries: found by a terminal type's name in the terminfo directories, read
// from their file (the legacy format with 16-bit numbers, magic 0432, and the format with
// 32-bit numbers, magic 01036, each with its section of user-defined capabilities), and their
// parameterized strings expanded.
//
// An entry is kept as it was read: the standard capabilities by their index in terminfo's
// standard order (booleans, numbers, string offsets), every string value NUL-terminated in one
// table, and the user-defined capabilities by name. Capabilities are looked up by their short
// terminfo names ("cup", "colors", "Ss"). Absent and cancelled capabilities are alike: false,
// -1 or null.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// What a terminal type's file says of one user-defined capability.
struct TerminfoExtra {
    std::string name;  // its name ("Ss", "Se", "XM")
    char kind = 0;     // 'b' boolean, 'n' number, 's' string
    int value = -1;    // boolean: 0 or 1; number: the value; string: offset in `table`; -1 absent
};

struct TerminfoEntry {
    std::string names;               // the entry's names, separated by '|', the first its own
    std::vector<std::int8_t> flags;  // the standard booleans by index: 1 set, 0 or less not
    std::vector<int> numbers;        // the standard numbers by index: the value, -1 absent
    std::vector<int> strings;        // the standard strings by index: offset in `table`, -1 absent
    std::string table;               // every string value, each ending in a NUL
    std::vector<TerminfoExtra> extras;  // the user-defined capabilities, in the file's order
};

// The most parameters a terminfo template takes (%p1 to %p9).
constexpr int TerminfoParamsMax = 9;

// The most lines and columns an entry may give; one that gives more is refused.
constexpr int TerminfoSizeMax = 1000;

// Reads a compiled entry from a file's bytes; false, with `entry` emptied, when the bytes are
// not an entry, claim more than they hold, or say more than a screen program takes: more than
// TerminfoSizeMax lines or columns, or a parameterized capability that could expand to more
// than a few hundred bytes (a field of 1000 digits, many of them).
bool TerminfoParse(const std::uint8_t* data, std::size_t size, TerminfoEntry& entry);

// The file of a terminal type's compiled entry, as ncurses finds it: in $TERMINFO, then
// $HOME/.terminfo, then each directory of $TERMINFO_DIRS (an empty element standing for the
// system directories), then the system directories /etc/terminfo, /lib/terminfo and
// /usr/share/terminfo; in each, DIR/<first letter>/NAME, then DIR/<first letter in hex>/NAME.
// "" when there is none or the name cannot be a file's (empty, ".", "..", or with a '/'). A file
// that is no entry is passed over. A set-user-ID or set-group-ID program searches only the
// system directories.
std::string TerminfoFind(const char* name);

// Finds and reads a terminal type's entry; false when it has none or its file is damaged.
bool TerminfoLoad(const char* name, TerminfoEntry& entry);

// Whether an entry is of a terminal that a screen program can drive, as setupterm judges: not a
// hardcopy terminal (hc), nor a generic type (gn) unless it can move the cursor and clear.
bool TerminfoScreenType(const TerminfoEntry& entry);

// Whether a boolean capability is set.
bool TerminfoFlag(const TerminfoEntry& entry, const char* name);
// A numeric capability, or -1 when absent.
int TerminfoNumber(const TerminfoEntry& entry, const char* name);
// A string capability, or null when absent.
const char* TerminfoString(const TerminfoEntry& entry, const char* name);

// A capability's codes without their padding marks ("$<5>", "$<2*/>"), which only slow
// terminals need; "" for null.
std::string TerminfoWithoutPadding(const char* value);

// Expands a parameterized string with `count` integer parameters (the rest are 0): the whole
// terminfo % language, with string operations taking the number's decimal text. Static
// variables (%PA..%PZ) keep their values from one expansion to the next, dynamic ones
// (%Pa..%Pz) start at 0 each time. "" for null.
std::string TerminfoExpandList(const char* templ, const int* params, int count);

// Expands a parameterized string with up to nine integer parameters, as tiparm does.
template <typename... Params>
std::string TerminfoExpand(const char* templ, Params... params) {
    static_assert(sizeof...(Params) <= TerminfoParamsMax, "a template takes at most 9 parameters");
    const int list[TerminfoParamsMax] = {static_cast<int>(params)...};
    return TerminfoExpandList(templ, list, static_cast<int>(sizeof...(Params)));
}
