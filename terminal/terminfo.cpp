// Compiled terminfo entries and their parameterized strings.
//
// A compiled entry is a header of six little-endian 16-bit counts (magic, bytes of names,
// booleans, numbers, string offsets, bytes of the string table), the names, one byte per
// boolean, a byte that brings the numbers to an even offset, the numbers (16-bit, or 32-bit
// with the second magic), the 16-bit offsets of the strings in the table, and the table. An
// extended section may follow (at an even offset): five 16-bit counts (booleans, numbers,
// strings, items of its table, bytes of its table), the booleans, an alignment byte, the
// numbers, the offsets of the string values and then of every capability's name, and its table,
// the values first and the names behind them. Offsets of -1 and -2 (absent, cancelled) and any
// that point outside the table, or at a string that does not end inside it, count as absent;
// counts that claim more bytes than the file holds make it no entry at all.
//
// The expansion runs a template as the stack machine terminfo defines: a stack of at most
// StackMax integers (a push beyond it is dropped, a pop of an empty stack gives 0), the nine
// parameters, 26 dynamic variables cleared at each expansion and 26 static ones kept across
// expansions (StaticVariables, this module's only state).
#include "terminal/terminfo.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/littleendian.h"
#include "platform/smallfile.h"

namespace {

constexpr int LegacyMagic = 0432;        // 16-bit numbers
constexpr int WideMagic = 01036;         // 32-bit numbers
constexpr int ExtendedBytes = 10;        // five 16-bit counts
constexpr std::size_t EntryMax = 32768;  // the most bytes of a file read (ncurses's own limit)
constexpr const char* SystemDirectories[] = {"/etc/terminfo", "/lib/terminfo",
                                             "/usr/share/terminfo"};

// The standard capabilities the program looks up, with their index in terminfo's standard
// order of that kind.
struct StandardName {
    const char* name;  // the short terminfo name
    int index;         // its place among the capabilities of its kind
};
constexpr StandardName StandardFlags[] = {{"am", 1}, {"xenl", 4}, {"gn", 6}, {"hc", 7}};
constexpr StandardName StandardNumbers[] = {{"cols", 0}, {"lines", 2}, {"colors", 13}};
constexpr StandardName StandardStrings[] = {
    {"clear", 5},  {"ed", 7},     {"cup", 10},    {"cud1", 11},   {"home", 12},
    {"civis", 13}, {"cnorm", 16}, {"smacs", 25},  {"blink", 26},  {"bold", 27},
    {"smcup", 28}, {"rev", 34},   {"smul", 36},   {"rmacs", 38},  {"sgr0", 39},
    {"rmcup", 40}, {"acsc", 146}, {"smam", 151},  {"rmam", 152},  {"enacs", 155},
    {"setf", 302}, {"setb", 303}, {"kmous", 355}, {"setaf", 359}, {"setab", 360},
};

constexpr int StackMax = 20;          // the stack machine's depth
constexpr int VariableCount = 26;     // %Pa..%Pz, and %PA..%PZ
constexpr int FormatFieldMax = 1024;  // a wider width or precision is dropped from a format
// What an entry may say and still be taken: a screen of at most TerminfoSizeMax lines and
// columns, and no parameterized capability that could expand to more than ExpansionMax bytes.
// An entry beyond either is refused as a damaged one is: no screen needs it, and a program that
// believed it would draw a screen of millions of cells or send megabytes a frame.
constexpr std::size_t ExpansionMax = 512;
// The longest a number converted without width or precision can be ("-2147483648", "+0x" and
// eight digits and the like).
constexpr std::size_t ConversionMax = 12;

int StaticVariables[VariableCount] = {};  // %PA..%PZ, kept from one expansion to the next

// A cursor over a file's bytes that refuses to pass their end.
struct ByteReader {
    const std::uint8_t* data;  // the file's bytes
    std::size_t size;          // how many
    std::size_t at;            // the next byte to read
};

// Takes `count` bytes; null when fewer remain.
const std::uint8_t* Take(ByteReader& reader, std::size_t count) {
    if (reader.at > reader.size || count > reader.size - reader.at) return nullptr;
    const std::uint8_t* bytes = reader.data + reader.at;
    reader.at += count;
    return bytes;
}

// A little-endian 16-bit number, sign-extended.
int Signed16(const std::uint8_t* p) {
    return static_cast<std::int16_t>(ReadLe16(p));
}

// A little-endian 32-bit number, signed.
int Signed32(const std::uint8_t* p) {
    return static_cast<std::int32_t>(ReadLe32(p));
}

// Reads `count` counts of 16 bits; false when one is missing or negative.
bool TakeCounts(ByteReader& reader, int* counts, int count) {
    const std::uint8_t* bytes = Take(reader, static_cast<std::size_t>(count) * 2);
    if (bytes == nullptr) return false;
    for (int i = 0; i < count; ++i) {
        counts[i] = Signed16(bytes + 2 * i);
        if (counts[i] < 0) return false;
    }
    return true;
}

// The offset of a string in a table of `size` bytes, or -1 when the offset is absent,
// cancelled, outside the table, or the string does not end inside it.
int StringAt(const std::uint8_t* table, int size, int offset) {
    if (offset < 0 || offset >= size) return -1;
    const void* end = std::memchr(table + offset, '\0', static_cast<std::size_t>(size - offset));
    return end != nullptr ? offset : -1;
}

// Reads `count` numbers of `width` bytes; negative values (absent, cancelled) become -1.
bool TakeNumbers(ByteReader& reader, int count, int width, std::vector<int>& numbers) {
    const std::uint8_t* bytes = Take(reader, static_cast<std::size_t>(count) * width);
    if (bytes == nullptr) return false;
    for (int i = 0; i < count; ++i) {
        const std::uint8_t* p = bytes + static_cast<std::size_t>(i) * width;
        int value = width == 2 ? Signed16(p) : Signed32(p);
        numbers.push_back(value < 0 ? -1 : value);
    }
    return true;
}

// Reads the extended section of user-defined capabilities, where the file has one.
bool ParseExtended(ByteReader& reader, int width, TerminfoEntry& entry) {
    if (reader.at % 2 != 0) ++reader.at;  // the section starts at an even offset
    if (reader.at > reader.size || reader.size - reader.at < ExtendedBytes) {
        return true;  // no extended section (a few stray bytes are not one)
    }
    int counts[5];
    if (!TakeCounts(reader, counts, 5)) return false;
    int flagCount = counts[0];
    int numberCount = counts[1];
    int stringCount = counts[2];
    int tableSize = counts[4];  // counts[3], the table's items, follows from the others
    int nameCount = flagCount + numberCount + stringCount;

    const std::uint8_t* flags = Take(reader, static_cast<std::size_t>(flagCount));
    if (flags == nullptr) return false;
    if (flagCount % 2 != 0 && Take(reader, 1) == nullptr) return false;
    std::vector<int> numbers;
    if (!TakeNumbers(reader, numberCount, width, numbers)) return false;
    const std::uint8_t* offsets =
        Take(reader, static_cast<std::size_t>(stringCount + nameCount) * 2);
    const std::uint8_t* table = Take(reader, static_cast<std::size_t>(tableSize));
    if (offsets == nullptr || table == nullptr) return false;

    // The names follow the values in the table; their offsets count from the first name.
    int tableStart = static_cast<int>(entry.table.size());
    int namesStart = 0;
    std::vector<int> values;
    for (int i = 0; i < stringCount; ++i) {
        int at = StringAt(table, tableSize, Signed16(offsets + 2 * i));
        values.push_back(at);
        if (at >= 0) {
            namesStart +=
                static_cast<int>(std::strlen(reinterpret_cast<const char*>(table) + at)) + 1;
        }
    }
    entry.table.append(reinterpret_cast<const char*>(table), static_cast<std::size_t>(tableSize));
    for (int i = 0; i < nameCount; ++i) {
        int at = namesStart > tableSize ? -1
                                        : StringAt(table + namesStart, tableSize - namesStart,
                                                   Signed16(offsets + 2 * (stringCount + i)));
        if (at < 0) continue;  // a capability without a name cannot be looked up
        TerminfoExtra extra;
        extra.name = reinterpret_cast<const char*>(table) + namesStart + at;
        if (i < flagCount) {
            extra.kind = 'b';
            extra.value = static_cast<std::int8_t>(flags[i]) > 0 ? 1 : 0;
        } else if (i < flagCount + numberCount) {
            extra.kind = 'n';
            extra.value = numbers[static_cast<std::size_t>(i - flagCount)];
        } else {
            int value = values[static_cast<std::size_t>(i - flagCount - numberCount)];
            extra.kind = 's';
            extra.value = value < 0 ? -1 : tableStart + value;
        }
        entry.extras.push_back(extra);
    }
    return true;
}

// Reads an entry's file into `entry`; false when the bytes are not an entry.
bool ParseEntry(const std::uint8_t* data, std::size_t size, TerminfoEntry& entry) {
    ByteReader reader{data, size, 0};
    int header[6];
    const std::uint8_t* magic = Take(reader, 2);
    if (magic == nullptr) return false;
    int width = Signed16(magic) == LegacyMagic ? 2 : Signed16(magic) == WideMagic ? 4 : 0;
    if (width == 0 || !TakeCounts(reader, header + 1, 5)) return false;
    int nameSize = header[1];
    int flagCount = header[2];
    int numberCount = header[3];
    int stringCount = header[4];
    int tableSize = header[5];

    const std::uint8_t* names = Take(reader, static_cast<std::size_t>(nameSize));
    const std::uint8_t* flags = Take(reader, static_cast<std::size_t>(flagCount));
    if (names == nullptr || flags == nullptr) return false;
    if ((nameSize + flagCount) % 2 != 0 && Take(reader, 1) == nullptr) return false;
    if (!TakeNumbers(reader, numberCount, width, entry.numbers)) return false;
    const std::uint8_t* offsets = Take(reader, static_cast<std::size_t>(stringCount) * 2);
    const std::uint8_t* table = Take(reader, static_cast<std::size_t>(tableSize));
    if (offsets == nullptr || table == nullptr) return false;

    const void* namesEnd = std::memchr(names, '\0', static_cast<std::size_t>(nameSize));
    entry.names.assign(reinterpret_cast<const char*>(names),
                       namesEnd != nullptr ? static_cast<std::size_t>(
                                                 static_cast<const std::uint8_t*>(namesEnd) - names)
                                           : static_cast<std::size_t>(nameSize));
    entry.flags.assign(flags, flags + flagCount);
    for (int i = 0; i < stringCount; ++i) {
        entry.strings.push_back(StringAt(table, tableSize, Signed16(offsets + 2 * i)));
    }
    entry.table.assign(reinterpret_cast<const char*>(table), static_cast<std::size_t>(tableSize));
    return ParseExtended(reader, width, entry);
}

// The most bytes a capability's expansion can give, whatever its parameters: each literal
// byte and %c one, each conversion its field or the longest number. Every branch of a
// condition is counted, so this is at least what any expansion gives.
std::size_t ExpansionBound(const char* templ, bool& parameterized);

// Whether an entry says nothing beyond what the program takes (TerminfoSizeMax, ExpansionMax).
bool EntryWithinBounds(const TerminfoEntry& entry) {
    for (const char* size : {"cols", "lines"}) {
        if (TerminfoNumber(entry, size) > TerminfoSizeMax) return false;
    }
    auto within = [&](int offset) {
        if (offset < 0 || offset >= static_cast<int>(entry.table.size())) return true;
        bool parameterized = false;
        const std::size_t bound = ExpansionBound(entry.table.c_str() + offset, parameterized);
        return !parameterized || bound <= ExpansionMax;
    };
    for (int offset : entry.strings) {
        if (!within(offset)) return false;
    }
    for (const TerminfoExtra& extra : entry.extras) {
        if (extra.kind == 's' && !within(extra.value)) return false;
    }
    return true;
}

// The index of a standard capability's name in a table of them, or -1.
template <std::size_t N>
int StandardIndex(const StandardName (&names)[N], const char* name) {
    for (const StandardName& standard : names) {
        if (std::strcmp(standard.name, name) == 0) return standard.index;
    }
    return -1;
}

// The user-defined capability of a kind and name, or null.
const TerminfoExtra* ExtraOf(const TerminfoEntry& entry, char kind, const char* name) {
    for (const TerminfoExtra& extra : entry.extras) {
        if (extra.kind == kind && extra.name == name) return &extra;
    }
    return nullptr;
}

// Whether a terminal type's name can be a file's name in the terminfo directories.
bool NameAllowed(const char* name) {
    return name != nullptr && name[0] != '\0' && std::strcmp(name, ".") != 0 &&
           std::strcmp(name, "..") != 0 && std::strchr(name, '/') == nullptr;
}

// An environment variable the search may follow: none where the program runs with another
// user's or group's rights (set-user-ID), whose caller must not choose the files it reads.
const char* SearchVariable(const char* name) {
    if (getuid() != geteuid() || getgid() != getegid()) return nullptr;
    return std::getenv(name);
}

// The directories searched, in order.
std::vector<std::string> SearchDirectories() {
    std::vector<std::string> dirs;
    const char* terminfo = SearchVariable("TERMINFO");
    if (terminfo != nullptr && terminfo[0] != '\0') dirs.emplace_back(terminfo);
    const char* home = SearchVariable("HOME");
    if (home != nullptr && home[0] != '\0') dirs.push_back(std::string(home) + "/.terminfo");
    const char* list = SearchVariable("TERMINFO_DIRS");
    if (list != nullptr) {
        for (const char* p = list;; ++p) {
            const char* end = std::strchr(p, ':');
            std::string dir(p, end != nullptr ? static_cast<std::size_t>(end - p) : std::strlen(p));
            if (dir.empty()) {
                for (const char* system : SystemDirectories) dirs.emplace_back(system);
            } else {
                dirs.push_back(dir);
            }
            if (end == nullptr) break;
            p = end;
        }
    }
    for (const char* system : SystemDirectories) dirs.emplace_back(system);
    return dirs;
}

// Finds the first file of a terminal type's name that reads as an entry; its path, or "".
std::string FindAndRead(const char* name, TerminfoEntry& entry) {
    entry = TerminfoEntry{};
    if (!NameAllowed(name)) return "";
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(name[0]));
    std::string bytes;
    for (const std::string& dir : SearchDirectories()) {
        for (const std::string& leaf : {std::string(1, name[0]), std::string(hex)}) {
            std::string path = dir + "/" + leaf + "/" + name;
            if (ReadSmallFile(path, EntryMax, bytes) &&
                TerminfoParse(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(),
                              entry)) {
                return path;
            }
        }
    }
    return "";
}

// ---- Expansion ------------------------------------------------------------------------------

// The state of one expansion.
struct Machine {
    int stack[StackMax] = {};            // the operands
    int depth = 0;                       // how many are on the stack
    int params[TerminfoParamsMax] = {};  // %p1..%p9
    int dynamic[VariableCount] = {};     // %Pa..%Pz
    std::string out;                     // the expansion so far
};

void Push(Machine& m, int value) {
    if (m.depth < StackMax) m.stack[m.depth++] = value;
}

int Pop(Machine& m) {
    return m.depth > 0 ? m.stack[--m.depth] : 0;
}

// Integer arithmetic that wraps instead of overflowing.
int Wrap(unsigned value) {
    return static_cast<int>(value);
}

// The result of a binary operator on x (pushed first) and y.
int Binary(char op, int x, int y) {
    auto ux = static_cast<unsigned>(x);
    auto uy = static_cast<unsigned>(y);
    switch (op) {
        case '+':
            return Wrap(ux + uy);
        case '-':
            return Wrap(ux - uy);
        case '*':
            return Wrap(ux * uy);
        case '/':
            if (y == 0) return 0;
            if (x == INT_MIN && y == -1) return INT_MIN;
            return x / y;
        case 'm':
            if (y == 0 || y == -1) return 0;
            return x % y;
        case '&':
            return x & y;
        case '|':
            return x | y;
        case '^':
            return x ^ y;
        case '=':
            return x == y ? 1 : 0;
        case '>':
            return x > y ? 1 : 0;
        case '<':
            return x < y ? 1 : 0;
        case 'A':
            return x != 0 && y != 0 ? 1 : 0;
        case 'O':
            return x != 0 || y != 0 ? 1 : 0;
        default:
            return 0;
    }
}

// Skips from just after %t (to the matching %e or %;) or %e (to the matching %;), past the
// mark it stops at; nested %? ... %; are passed over whole.
const char* SkipPart(const char* p, bool stopAtElse) {
    int level = 0;
    while (*p != '\0') {
        if (*p++ != '%') continue;
        char op = *p;
        if (op == '\0') break;
        ++p;
        if (op == '?') {
            ++level;
        } else if (op == ';') {
            if (level == 0) return p;
            --level;
        } else if (op == 'e' && stopAtElse && level == 0) {
            return p;
        }
    }
    return p;
}

// The format of a %d, %o, %x, %X or %s: its flags, width and precision.
struct Format {
    bool left = false;       // '-': the value at the left of its width
    bool sign = false;       // '+': a sign even on positive numbers
    bool alternate = false;  // '#': 0 before octal, 0x before hexadecimal
    bool blank = false;      // ' ': a blank where a positive number's sign would be
    bool zeros = false;      // a width written with a leading 0: zeros fill it, not blanks
    int width = -1;          // -1: none
    int precision = -1;      // -1: none
};

// Reads a number of a format field; past FormatFieldMax it counts as too wide.
int FieldNumber(const char*& p) {
    int value = 0;
    while (*p >= '0' && *p <= '9') {
        if (value <= FormatFieldMax) value = value * 10 + (*p - '0');
        ++p;
    }
    return value;
}

// Reads `[[:]flags][width[.precision]]` after a '%'.
Format ReadFormat(const char*& p) {
    Format format;
    bool colon = *p == ':';
    if (colon) ++p;
    for (;; ++p) {
        if (*p == '#') {
            format.alternate = true;
        } else if (*p == ' ') {
            format.blank = true;
        } else if (colon && *p == '-') {
            format.left = true;
        } else if (colon && *p == '+') {
            format.sign = true;
        } else {
            break;
        }
    }
    if (*p >= '0' && *p <= '9') {
        format.zeros = *p == '0';
        format.width = FieldNumber(p);
    }
    if (*p == '.') {
        ++p;
        format.precision = FieldNumber(p);
    }
    if (format.width > FormatFieldMax || format.precision > FormatFieldMax) {
        format.width = format.precision = -1;  // a field that wide is no terminal's
    }
    return format;
}

std::size_t ExpansionBound(const char* templ, bool& parameterized) {
    std::size_t bound = 0;
    parameterized = false;
    const char* p = templ;
    while (*p != '\0') {
        if (*p++ != '%') {
            ++bound;
            continue;
        }
        Format format = ReadFormat(p);
        const char op = *p;
        if (op == '\0') break;
        ++p;
        if (op == 'p' && *p != '\0') ++p;  // the parameter's digit
        if ((op == 'P' || op == 'g' || op == '\'') && *p != '\0') ++p;
        if (op == '%' || op == 'c') ++bound;
        if (op == 'c' || op == 'd' || op == 'o' || op == 'x' || op == 'X' || op == 's' ||
            op == 'p') {
            parameterized = true;
        }
        if (op == 'd' || op == 'o' || op == 'x' || op == 'X' || op == 's') {
            const int field = std::max({format.width, format.precision, 0});
            bound += static_cast<std::size_t>(field) + ConversionMax;
        }
    }
    return bound;
}

// Appends a value as printf's %d, %o, %x, %X (the value's decimal text for %s) with a format.
void AppendFormatted(std::string& out, const Format& format, char conversion, int value) {
    char pattern[32];
    int at = 0;
    pattern[at++] = '%';
    if (format.left) pattern[at++] = '-';
    if (format.sign) pattern[at++] = '+';
    if (format.alternate) pattern[at++] = '#';
    if (format.blank) pattern[at++] = ' ';
    if (format.zeros) pattern[at++] = '0';
    if (format.width >= 0) {
        at += std::snprintf(pattern + at, sizeof pattern - static_cast<std::size_t>(at), "%d",
                            format.width);
    }
    if (format.precision >= 0) {
        at += std::snprintf(pattern + at, sizeof pattern - static_cast<std::size_t>(at), ".%d",
                            format.precision);
    }
    pattern[at++] = conversion;
    pattern[at] = '\0';
    // On the stack: an expansion allocates nothing but its result.
    char text[static_cast<std::size_t>(FormatFieldMax) * 2 + 32];
    constexpr std::size_t room = sizeof text;
    int length = 0;
    if (conversion == 's') {
        char decimal[ConversionMax + 1];
        std::snprintf(decimal, sizeof decimal, "%d", value);
        length = std::snprintf(text, room, pattern, decimal);
    } else if (conversion == 'd') {
        length = std::snprintf(text, room, pattern, value);
    } else {
        length = std::snprintf(text, room, pattern, static_cast<unsigned>(value));
    }
    if (length > 0) out.append(text, std::min(static_cast<std::size_t>(length), room - 1));
}

}  // namespace

bool TerminfoParse(const std::uint8_t* data, std::size_t size, TerminfoEntry& entry) {
    entry = TerminfoEntry{};
    if (data != nullptr && ParseEntry(data, size, entry) && EntryWithinBounds(entry)) return true;
    entry = TerminfoEntry{};
    return false;
}

std::string TerminfoFind(const char* name) {
    TerminfoEntry entry;
    return FindAndRead(name, entry);
}

bool TerminfoLoad(const char* name, TerminfoEntry& entry) {
    return !FindAndRead(name, entry).empty();
}

bool TerminfoScreenType(const TerminfoEntry& entry) {
    if (TerminfoFlag(entry, "hc")) return false;
    if (!TerminfoFlag(entry, "gn")) return true;
    bool moves =
        TerminfoString(entry, "cup") != nullptr ||
        (TerminfoString(entry, "cud1") != nullptr && TerminfoString(entry, "home") != nullptr);
    return moves && TerminfoString(entry, "clear") != nullptr;
}

bool TerminfoFlag(const TerminfoEntry& entry, const char* name) {
    int index = StandardIndex(StandardFlags, name);
    if (index >= 0) return index < static_cast<int>(entry.flags.size()) && entry.flags[index] > 0;
    const TerminfoExtra* extra = ExtraOf(entry, 'b', name);
    return extra != nullptr && extra->value > 0;
}

int TerminfoNumber(const TerminfoEntry& entry, const char* name) {
    int index = StandardIndex(StandardNumbers, name);
    if (index >= 0)
        return index < static_cast<int>(entry.numbers.size()) ? entry.numbers[index] : -1;
    const TerminfoExtra* extra = ExtraOf(entry, 'n', name);
    return extra != nullptr ? extra->value : -1;
}

const char* TerminfoString(const TerminfoEntry& entry, const char* name) {
    int index = StandardIndex(StandardStrings, name);
    int offset = -1;
    if (index >= 0) {
        if (index < static_cast<int>(entry.strings.size())) offset = entry.strings[index];
    } else if (const TerminfoExtra* extra = ExtraOf(entry, 's', name)) {
        offset = extra->value;
    }
    return offset >= 0 ? entry.table.c_str() + offset : nullptr;
}

std::string TerminfoWithoutPadding(const char* value) {
    std::string codes;
    if (value == nullptr) return codes;
    for (const char* p = value; *p != '\0'; ++p) {
        if (p[0] == '$' && p[1] == '<') {
            const char* close = std::strchr(p, '>');
            if (close != nullptr) {
                p = close;
                continue;
            }
        }
        codes.push_back(*p);
    }
    return codes;
}

std::string TerminfoExpandList(const char* templ, const int* params, int count) {
    Machine m;
    if (templ == nullptr) return m.out;
    for (int i = 0; i < count && i < TerminfoParamsMax; ++i) m.params[i] = params[i];
    const char* p = templ;
    while (*p != '\0') {
        if (*p != '%') {
            m.out += *p++;
            continue;
        }
        ++p;
        Format format = ReadFormat(p);
        char op = *p;
        if (op == '\0') break;
        ++p;
        switch (op) {
            case '%':
                m.out += '%';
                break;
            case 'c': {
                int value = Pop(m);
                m.out += static_cast<char>(value == 0 ? 0200 : value);  // a NUL would be lost
                break;
            }
            case 'd':
            case 'o':
            case 'x':
            case 'X':
            case 's':
                AppendFormatted(m.out, format, op, Pop(m));
                break;
            case 'l':
                Push(m, static_cast<int>(std::to_string(Pop(m)).size()));
                break;
            case 'p':
                if (*p >= '1' && *p <= '9') Push(m, m.params[*p - '1']);
                if (*p != '\0') ++p;
                break;
            case 'P':
            case 'g': {
                char name = *p;
                int* variable = nullptr;
                if (name >= 'a' && name <= 'z') variable = &m.dynamic[name - 'a'];
                if (name >= 'A' && name <= 'Z') variable = &StaticVariables[name - 'A'];
                if (variable != nullptr) {
                    if (op == 'P') {
                        *variable = Pop(m);
                    } else {
                        Push(m, *variable);
                    }
                }
                if (name != '\0') ++p;
                break;
            }
            case '\'':
                if (*p != '\0') {
                    Push(m, static_cast<unsigned char>(*p));
                    ++p;
                    if (*p == '\'') ++p;
                }
                break;
            case '{': {
                unsigned value = 0;
                while (*p >= '0' && *p <= '9')
                    value = value * 10u + static_cast<unsigned>(*p++ - '0');
                if (*p == '}') ++p;
                Push(m, Wrap(value));
                break;
            }
            case '+':
            case '-':
            case '*':
            case '/':
            case 'm':
            case '&':
            case '|':
            case '^':
            case '=':
            case '>':
            case '<':
            case 'A':
            case 'O': {
                int y = Pop(m);
                int x = Pop(m);
                Push(m, Binary(op, x, y));
                break;
            }
            case '!':
                Push(m, Pop(m) == 0 ? 1 : 0);
                break;
            case '~':
                Push(m, ~Pop(m));
                break;
            case 'i':
                m.params[0] = Wrap(static_cast<unsigned>(m.params[0]) + 1u);
                m.params[1] = Wrap(static_cast<unsigned>(m.params[1]) + 1u);
                break;
            case 't':
                if (Pop(m) == 0) p = SkipPart(p, true);
                break;
            case 'e':
                p = SkipPart(p, false);
                break;
            case '?':
            case ';':
            default:
                break;  // %? and %; only mark the parts; an unknown % does nothing
        }
    }
    return m.out;
}
