// The terminfo reader and expander against tinfo, the terminal library's own, as an oracle:
// every compiled entry of the system directories is read by both (each through TERMINFO set to
// its directory, so that both read the same file), and every capability the terminal back end
// uses, every user-defined capability the reader finds, and a set of common user-defined ones
// must have the same value in both; every distinct cursor-motion, colour and cursor-shape
// template of those entries must expand as tiparm expands it over the parameters the back end
// passes. A wrong index in the reader's table of standard capabilities, a misread section or a
// wrong operator shows here.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "terminal/terminfo.h"

// term.h defines a macro for the name of every capability (lines, columns, bell...), so it comes
// last and the code below uses those names only inside strings.
#include <term.h>

namespace {

constexpr const char* DatabaseDirs[] = {"/usr/share/terminfo", "/lib/terminfo", "/etc/terminfo"};

// The capabilities the back end looks up, by kind.
constexpr const char* FlagNames[] = {"am", "xenl", "gn", "hc"};
constexpr const char* NumberNames[] = {"cols", "lines", "colors"};
constexpr const char* StringNames[] = {"clear", "ed",    "cup",   "cud1",  "home", "civis", "cnorm",
                                       "smacs", "blink", "bold",  "smcup", "rev",  "smul",  "rmacs",
                                       "sgr0",  "rmcup", "acsc",  "smam",  "rmam", "enacs", "setf",
                                       "setb",  "kmous", "setaf", "setab", "Ss",   "Se"};
// Common user-defined capabilities, asked of both whether the reader found them or not.
constexpr const char* CommonExtras[] = {"Ss", "Se", "Cr", "Cs",    "Ms",   "XM", "Tc", "RGB",
                                        "AX", "XT", "E3", "Smulx", "Sync", "TS", "U8", "xm"};

// The size tinfo puts in place of an entry's absent cols and lines.
constexpr int TinfoFallbackColumns = 80;
constexpr int TinfoFallbackRows = 24;
constexpr std::size_t MismatchesShown = 20;

struct DatabaseFile {
    std::string dir;   // the terminfo directory
    std::string name;  // the terminal type's name (the file's)
    std::string path;  // the file
};

// Every file DIR/LEAF/NAME of the system directories, in name order.
std::vector<DatabaseFile> DatabaseFiles() {
    std::vector<DatabaseFile> files;
    for (const char* dir : DatabaseDirs) {
        std::error_code error;
        for (const auto& leaf : std::filesystem::directory_iterator(dir, error)) {
            if (!leaf.is_directory()) continue;
            for (const auto& file : std::filesystem::directory_iterator(leaf.path(), error)) {
                if (!file.is_regular_file()) continue;
                files.push_back({dir, file.path().filename().string(), file.path().string()});
            }
        }
    }
    std::sort(files.begin(), files.end(),
              [](const DatabaseFile& a, const DatabaseFile& b) { return a.path < b.path; });
    return files;
}

// A string capability of tinfo's current terminal, or null when absent or cancelled.
const char* TinfoString(const char* name) {
    char* value = tigetstr(name);
    return value == nullptr || value == reinterpret_cast<char*>(-1) ? nullptr : value;
}

// A string for a message: the value shown with its control bytes escaped, or "absent".
std::string Shown(const char* value) {
    if (value == nullptr) return "absent";
    std::string shown = "\"";
    for (const char* p = value; *p != '\0'; ++p) {
        auto c = static_cast<unsigned char>(*p);
        if (c < 32 || c >= 127) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\%03o", c);
            shown += escaped;
        } else {
            shown += static_cast<char>(c);
        }
    }
    return shown + "\"";
}

// Collects differences, to report the first few and how many there were.
struct Mismatches {
    std::vector<std::string> found;  // one line each

    void Add(const std::string& line) { found.push_back(line); }
    std::string Report() const {
        std::string report = std::to_string(found.size()) + " differences:\n";
        for (std::size_t i = 0; i < found.size() && i < MismatchesShown; ++i) {
            report += "  " + found[i] + "\n";
        }
        return report;
    }
};

// Whether a template uses a string operation (%s, %l): tinfo would take its parameter for a
// pointer, which an integer is not.
bool UsesStringOperations(const std::string& templ) {
    for (std::size_t i = 0; i < templ.size(); ++i) {
        if (templ[i] != '%') continue;
        std::size_t j = i + 1;
        while (j < templ.size() && std::strchr(":-+# .0123456789", templ[j]) != nullptr) ++j;
        if (j < templ.size() && (templ[j] == 's' || templ[j] == 'l')) return true;
        i = j;  // "%%" is passed whole
    }
    return false;
}

// tiparm's expansion, up to the first NUL (tinfo's result is a C string).
std::string TinfoExpand(const std::string& templ, int a, int b) {
    const char* out = tiparm(templ.c_str(), a, b, 0, 0, 0, 0, 0, 0, 0);
    return out != nullptr ? out : "";
}

// Ours, up to the first NUL, as tinfo's.
std::string OurExpand(const std::string& templ, int a, int b) {
    std::string out = TerminfoExpand(templ.c_str(), a, b);
    return out.substr(0, out.find('\0'));
}

// Keeps the environment so that tinfo sizes nothing from it, and puts it back.
struct OracleEnvironment {
    OracleEnvironment() {
        unsetenv("LINES");
        unsetenv("COLUMNS");
        unsetenv("TERMINFO_DIRS");
        nullFd = open("/dev/null", O_RDWR | O_CLOEXEC);
    }
    ~OracleEnvironment() {
        unsetenv("TERMINFO");
        if (nullFd >= 0) close(nullFd);
    }
    int nullFd = -1;  // tinfo's terminal: none, so the entry's size counts
};

// Compares one entry's capabilities as both read them; tinfo's terminal is set up.
void CompareCapabilities(const DatabaseFile& file, const TerminfoEntry& ours, Mismatches& out) {
    std::string where = file.path + ": ";
    for (const char* name : FlagNames) {
        bool theirs = tigetflag(name) > 0;
        if (TerminfoFlag(ours, name) != theirs) {
            out.Add(where + name + " is " + (theirs ? "set" : "not set") + " in tinfo");
        }
    }
    for (const char* name : NumberNames) {
        int theirs = tigetnum(name);
        int mine = TerminfoNumber(ours, name);
        // tinfo puts 80 x 24 in place of an absent size.
        if (mine < 0 && std::strcmp(name, "cols") == 0) mine = TinfoFallbackColumns;
        if (mine < 0 && std::strcmp(name, "lines") == 0) mine = TinfoFallbackRows;
        if (theirs < 0) theirs = -1;
        if (mine != theirs) {
            out.Add(where + name + " is " + std::to_string(mine) + ", tinfo says " +
                    std::to_string(theirs));
        }
    }
    std::vector<const char*> strings(std::begin(StringNames), std::end(StringNames));
    strings.insert(strings.end(), std::begin(CommonExtras), std::end(CommonExtras));
    for (const TerminfoExtra& extra : ours.extras) {
        if (extra.kind == 's') strings.push_back(extra.name.c_str());
        if (extra.kind == 'n' && tigetnum(extra.name.c_str()) != extra.value) {
            out.Add(where + extra.name + "#" + std::to_string(extra.value) + ", tinfo says " +
                    std::to_string(tigetnum(extra.name.c_str())));
        }
        if (extra.kind == 'b' && (tigetflag(extra.name.c_str()) > 0) != (extra.value > 0)) {
            out.Add(where + "the flag " + extra.name + " differs from tinfo's");
        }
    }
    for (const char* name : strings) {
        const char* theirs = TinfoString(name);
        const char* mine = TerminfoString(ours, name);
        bool same = (theirs == nullptr) == (mine == nullptr) &&
                    (theirs == nullptr || std::strcmp(theirs, mine) == 0);
        if (!same) out.Add(where + name + " is " + Shown(mine) + ", tinfo says " + Shown(theirs));
    }
}

TEST(TerminfoOracle, EveryEntryReadsAsTinfoReadsIt) {
    OracleEnvironment environment;
    std::vector<DatabaseFile> files = DatabaseFiles();
    ASSERT_FALSE(files.empty()) << "no compiled terminfo entry on this machine";
    Mismatches mismatches;
    int refused = 0;
    int oversized = 0;
    int withExtras = 0;
    for (const DatabaseFile& file : files) {
        setenv("TERMINFO", file.dir.c_str(), 1);
        TerminfoEntry ours;
        bool loaded = TerminfoLoad(file.name.c_str(), ours);
        std::string found = TerminfoFind(file.name.c_str());
        if (!loaded) {
            // The reader refuses an entry of a screen larger than any (printers of 32767
            // columns) where tinfo reads it; anything else it refuses, tinfo must refuse too.
            int error = 0;
            setupterm(file.name.c_str(), environment.nullFd, &error);  // set up, even refused
            if (cur_term != nullptr &&
                (tigetnum("cols") > TerminfoSizeMax || tigetnum("lines") > TerminfoSizeMax)) {
                ++oversized;
            } else {
                mismatches.Add(file.path + ": not read as an entry");
            }
            if (cur_term != nullptr) del_curterm(cur_term);
            continue;
        }
        if (found.rfind(file.dir + "/", 0) != 0) {
            mismatches.Add(file.path + ": found as " + found);
        }
        if (!ours.extras.empty()) ++withExtras;
        int error = 0;
        if (setupterm(file.name.c_str(), environment.nullFd, &error) != 0) {  // 0: OK
            // tinfo refuses generic and hardcopy types; so must the reader, and nothing else.
            ++refused;
            if (TerminfoScreenType(ours)) mismatches.Add(file.path + ": refused by tinfo only");
            if (cur_term != nullptr) del_curterm(cur_term);  // a refused type is set up too
            continue;
        }
        if (!TerminfoScreenType(ours)) mismatches.Add(file.path + ": refused by the reader only");
        CompareCapabilities(file, ours, mismatches);
        del_curterm(cur_term);
    }
    std::printf(
        "%zu entries compared, %d refused by both, %d refused for their size, %d with "
        "user-defined capabilities\n",
        files.size(), refused, oversized, withExtras);
    EXPECT_TRUE(mismatches.found.empty()) << mismatches.Report();
}

TEST(TerminfoOracle, TemplatesExpandAsTiparmExpandsThem) {
    OracleEnvironment environment;
    std::set<std::string> motions, colours, shapes;
    for (const DatabaseFile& file : DatabaseFiles()) {
        setenv("TERMINFO", file.dir.c_str(), 1);
        TerminfoEntry entry;
        if (!TerminfoLoad(file.name.c_str(), entry)) continue;
        if (const char* cup = TerminfoString(entry, "cup")) motions.insert(cup);
        for (const char* name : {"setaf", "setab", "setf", "setb"}) {
            if (const char* colour = TerminfoString(entry, name)) colours.insert(colour);
        }
        if (const char* shape = TerminfoString(entry, "Ss")) shapes.insert(shape);
    }
    ASSERT_FALSE(motions.empty());
    Mismatches mismatches;
    int skipped = 0;
    auto check = [&](const std::string& templ, int a, int b) {
        std::string theirs = TinfoExpand(templ, a, b);
        std::string mine = OurExpand(templ, a, b);
        if (mine != theirs) {
            mismatches.Add(Shown(templ.c_str()) + " with " + std::to_string(a) + ", " +
                           std::to_string(b) + " gives " + Shown(mine.c_str()) + ", tiparm " +
                           Shown(theirs.c_str()));
        }
    };
    for (const std::string& templ : motions) {
        if (UsesStringOperations(templ)) {
            ++skipped;
            continue;
        }
        for (int row = 0; row <= 200; ++row) {
            for (int column = 0; column <= 200; ++column) check(templ, row, column);
        }
    }
    for (const std::string& templ : colours) {
        if (UsesStringOperations(templ)) {
            ++skipped;
            continue;
        }
        for (int colour = 0; colour <= 255; ++colour) check(templ, colour, 0);
    }
    for (const std::string& templ : shapes) {
        for (int shape = 0; shape <= 6; ++shape) check(templ, shape, 0);
    }
    std::printf(
        "%zu cursor motions, %zu colour templates, %zu cursor shapes expanded; %d with "
        "string operations left out\n",
        motions.size(), colours.size(), shapes.size(), skipped);
    EXPECT_TRUE(mismatches.found.empty()) << mismatches.Report();
}

}  // namespace
