// The local zone against the C library, which is the oracle: for every zone file on this
// machine, a table of POSIX rules, the ways TZ names a zone and damaged zone files, both
// directions (host time to local fields as localtime_r gives them, local fields to a host time
// as mktime with tm_isdst = -1 gives it) at every change of offset between 1979 and 2108, around
// it, through each gap and overlap, and at ordinary times spread over the years a stamp holds.
//
// Each test runs in a process of its own, since the C library and the zone module both keep
// the zone loaded and the offset their last local-to-host search ended on; the two searches
// are made in the same order on the same fields, so that the offsets stay in step.
#include "platform/localzone.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/fresh.h"
#include "tests/support/tzifbuild.h"

namespace {

constexpr std::int64_t Second = 1;
constexpr std::int64_t Minute = 60;
constexpr std::int64_t Hour = 3600;
constexpr std::int64_t Day = 86400;
constexpr std::int64_t SweepStart = 283996800;  // 1979-01-01 00:00:00 UTC
constexpr std::int64_t SweepEnd = 4386268800;   // 2109-01-01 00:00:00 UTC
constexpr std::int64_t July2021 = 1626350400;   // 2021-07-15 12:00:00 UTC
constexpr int MaxReported = 5;                  // failures shown per zone

void UseZone(const char* tz) {
    if (tz == nullptr) {
        unsetenv("TZ");
    } else {
        setenv("TZ", tz, 1);
    }
    tzset();
}

// The C library's local fields of a host time.
bool LibraryLocal(std::int64_t when, LocalFields& out) {
    std::time_t t = static_cast<std::time_t>(when);
    std::tm tm{};
    if (localtime_r(&t, &tm) == nullptr) return false;
    out = LocalFields{
        tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,      tm.tm_hour,
        tm.tm_min,         tm.tm_sec,     tm.tm_isdst > 0, static_cast<std::int32_t>(tm.tm_gmtoff)};
    return true;
}

// The C library's host time of local fields, daylight saving left to the zone.
bool LibraryHostTime(const LocalFields& f, std::int64_t& out) {
    std::tm tm{};
    tm.tm_year = f.year - 1900;
    tm.tm_mon = f.month - 1;
    tm.tm_mday = f.day;
    tm.tm_hour = f.hour;
    tm.tm_min = f.minute;
    tm.tm_sec = f.second;
    tm.tm_isdst = -1;
    std::time_t t = std::mktime(&tm);
    out = t;
    return t != static_cast<std::time_t>(-1);
}

// Wall-clock seconds (local fields read as UTC) as fields.
LocalFields Wall(std::int64_t seconds) {
    std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    return LocalFields{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                       tm.tm_min,         tm.tm_sec,     false,      0};
}

std::string Show(const LocalFields& f) {
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d dst=%d off=%d", f.year, f.month,
                  f.day, f.hour, f.minute, f.second, f.daylight ? 1 : 0, f.offset);
    return text;
}

bool SameLocal(const LocalFields& a, const LocalFields& b) {
    return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour &&
           a.minute == b.minute && a.second == b.second && a.daylight == b.daylight &&
           a.offset == b.offset;
}

// The comparisons made in one zone, and how many failed.
struct Comparison {
    std::string zone;
    int checks = 0;
    int failures = 0;
};

void Fail(Comparison& c, const std::string& what) {
    if (++c.failures <= MaxReported) ADD_FAILURE() << "TZ=" << c.zone << ": " << what;
}

// Host time to local fields, ours against the C library's.
void CompareLocal(Comparison& c, std::int64_t when) {
    LocalFields expected{}, got{};
    bool expectedOk = LibraryLocal(when, expected);
    bool gotOk = HostTimeToLocal(static_cast<std::time_t>(when), got);
    ++c.checks;
    if (expectedOk != gotOk || (expectedOk && !SameLocal(expected, got))) {
        Fail(c, "local fields of " + std::to_string(when) + ": expected " +
                    (expectedOk ? Show(expected) : "none") + ", got " +
                    (gotOk ? Show(got) : "none"));
    }
}

// Local fields to a host time, ours against the C library's (the searches in step).
void CompareHostTime(Comparison& c, const LocalFields& wall) {
    std::int64_t expected = 0;
    std::time_t got = 0;
    bool expectedOk = LibraryHostTime(wall, expected);
    bool gotOk = LocalToHostTime(wall, got);
    ++c.checks;
    if (expectedOk != gotOk || (expectedOk && expected != got)) {
        Fail(c, "host time of " + Show(wall) + ": expected " +
                    (expectedOk ? std::to_string(expected) : "none") + ", got " +
                    (gotOk ? std::to_string(got) : "none"));
    }
}

// What the C library says of a moment that tells one zone state from another.
struct ZoneState {
    std::int32_t offset;
    bool daylight;
    bool operator==(const ZoneState&) const = default;
};

ZoneState LibraryState(std::int64_t when) {
    LocalFields f{};
    if (!LibraryLocal(when, f)) return ZoneState{0, false};
    return ZoneState{f.offset, f.daylight};
}

// The changes of offset or daylight saving in the C library's view between 1979 and 2108:
// found a day apart and narrowed to the second (the first second of the new state).
std::vector<std::int64_t> LibraryTransitions() {
    std::vector<std::int64_t> found;
    ZoneState previous = LibraryState(SweepStart);
    for (std::int64_t t = SweepStart + Day; t <= SweepEnd; t += Day) {
        ZoneState now = LibraryState(t);
        if (now == previous) continue;
        std::int64_t lo = t - Day, hi = t;  // state(lo) == previous, state(hi) differs
        while (hi - lo > 1) {
            std::int64_t mid = lo + (hi - lo) / 2;
            (LibraryState(mid) == previous ? lo : hi) = mid;
        }
        found.push_back(hi);
        previous = now;
    }
    return found;
}

// Compares both directions around each change and at ordinary times: the local fields an hour,
// a minute and a second either side of each change, every wall-clock time of each gap and
// overlap (a quarter of an hour apart, the edges to the second, an hour beyond), and the 1st
// and 15th of each month (and 29 February) at four times of day in years from 1980 to 2107.
Comparison CompareZone(const char* tz) {
    UseZone(tz);
    Comparison c;
    c.zone = tz == nullptr ? "(unset)" : tz;
    CompareHostTime(c, Wall(1577880000));  // an ordinary time first: the searches start alike
    for (std::int64_t t : LibraryTransitions()) {
        for (std::int64_t d : {-Hour, -Minute, -Second, Second * 0, Second, Minute, Hour})
            CompareLocal(c, t + d);
        std::int64_t before = LibraryState(t - 1).offset, after = LibraryState(t).offset;
        std::int64_t wallBefore = t + before, wallAfter = t + after;
        std::int64_t lo = std::min(wallBefore, wallAfter) - Hour;
        std::int64_t hi = std::max(wallBefore, wallAfter) + Hour;
        for (std::int64_t w = lo; w <= hi; w += 900) CompareHostTime(c, Wall(w));
        for (std::int64_t edge : {wallBefore, wallAfter}) {
            for (std::int64_t d : {-2 * Second, -Second, Second * 0, Second})
                CompareHostTime(c, Wall(edge + d));
        }
    }
    for (int year :
         {1980, 1987, 1996, 2000, 2004, 2019, 2037, 2038, 2050, 2071, 2100, 2104, 2107}) {
        for (int month = 1; month <= 12; ++month) {
            for (int day : {1, 15, 29}) {
                if (day == 29 && (month != 2 || year % 4 != 0 || year == 2100)) continue;
                for (int seconds : {0, 3 * 3600 + 1800, 12 * 3600, 86398}) {
                    LocalFields wall{year,         month, day, seconds / 3600, seconds / 60 % 60,
                                     seconds % 60, false, 0};
                    CompareHostTime(c, wall);
                    std::int64_t when = 0;
                    if (LibraryHostTime(wall, when)) CompareLocal(c, when);
                }
            }
        }
    }
    return c;
}

// The zone files of the tz database here: regular files (not links, which repeat them) that
// begin as TZif, outside the posix/ and right/ copies. Where `from` is not empty, only the
// names from `from` up to (not including) `to`.
std::vector<std::string> ZoneFiles(const std::string& from, const std::string& to) {
    const std::filesystem::path root = "/usr/share/zoneinfo";
    std::vector<std::string> names;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(root, error);
         it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        std::string name = std::filesystem::relative(it->path(), root).string();
        if (it->is_directory() && (name == "posix" || name == "right")) {
            it.disable_recursion_pending();
            continue;
        }
        if (it->is_symlink() || !it->is_regular_file()) continue;
        if (ReadHostFile(it->path().string()).compare(0, 4, "TZif") != 0) continue;
        if (!from.empty() && (name < from || name >= to)) continue;
        names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Every zone file whose name lies in [from, to).
void CompareZoneFiles(const std::string& from, const std::string& to) {
    std::vector<std::string> names = ZoneFiles(from, to);
    ASSERT_FALSE(names.empty()) << "no zone files from " << from << " to " << to;
    for (const std::string& name : names) {
        Comparison c = CompareZone(name.c_str());
        EXPECT_GT(c.checks, 1000) << name;
        if (c.failures > 0) ADD_FAILURE() << name << ": " << c.failures << " of " << c.checks;
    }
}

std::size_t SecondHeader(const TzifData& d) {
    return TzifBlock('2', d, 4).size();
}

}  // namespace

// ---------------------------------------------------------------------------------------------

FRESH_TEST(LocalZone, ZoneFilesAfrica) {
    CompareZoneFiles("Africa", "America");
}
FRESH_TEST(LocalZone, ZoneFilesAmerica) {
    CompareZoneFiles("America", "Antarctica");
}
FRESH_TEST(LocalZone, ZoneFilesAntarcticaThroughAsia) {
    CompareZoneFiles("Antarctica", "Atlantic");
}
FRESH_TEST(LocalZone, ZoneFilesAtlanticThroughEurope) {
    CompareZoneFiles("Atlantic", "F");
}
FRESH_TEST(LocalZone, ZoneFilesTheRest) {
    CompareZoneFiles("F", "~");
}

// The right/ zones count leap seconds: their host times run ahead of UTC by the seconds
// inserted, and at an inserted second the minute has 61.
FRESH_TEST(LocalZone, ZonesWithLeapSeconds) {
    const char* zones[] = {"right/UTC", "right/Europe/Berlin", "right/America/New_York",
                           "right/Australia/Sydney"};
    if (!std::filesystem::exists("/usr/share/zoneinfo/right/UTC")) GTEST_SKIP();
    // The inserted seconds, where the C library shows second 60.
    UseZone("right/UTC");
    std::vector<std::int64_t> inserted;
    for (int year = 1979; year <= 2017; ++year) {
        for (int month : {6, 12}) {
            std::tm end{};
            end.tm_year = year - 1900;
            end.tm_mon = month - 1;
            end.tm_mday = month == 6 ? 30 : 31;
            end.tm_hour = 23;
            end.tm_min = 59;
            end.tm_sec = 59;
            std::int64_t utc = timegm(&end);
            for (std::int64_t t = utc; t < utc + 40; ++t) {
                LocalFields f{};
                if (LibraryLocal(t, f) && f.second == 60) inserted.push_back(t);
            }
        }
    }
    ASSERT_GE(inserted.size(), 10u);
    for (const char* zone : zones) {
        Comparison c = CompareZone(zone);
        LocalFields first{};
        ASSERT_TRUE(LibraryLocal(inserted.front(), first));
        EXPECT_EQ(first.second, 60) << zone << " counts no leap seconds";
        for (std::int64_t t : inserted) {
            for (std::int64_t d = -2; d <= 2; ++d) {
                CompareLocal(c, t + d);
                LocalFields f{};
                if (LibraryLocal(t + d, f)) CompareHostTime(c, f);
            }
        }
        EXPECT_GT(c.checks, 1000) << zone;
        EXPECT_EQ(c.failures, 0) << zone;
    }
}

// POSIX rules, each as TZ (none names a file here but GMT).
FRESH_TEST(LocalZone, PosixRules) {
    struct Case {
        const char* tz;
        std::int32_t july2021;  // the offset the C library gives on 15 July 2021
    };
    const Case cases[] = {
        {"EST5EDT,M3.2.0,M11.1.0", -4 * 3600},            // US
        {"CET-1CEST,M3.5.0,M10.5.0/3", 2 * 3600},         // EU, the end at 3:00
        {"GMT0BST,M3.5.0/1,M10.5.0", 3600},               // the UK
        {"AEST-10AEDT,M10.1.0,M4.1.0/3", 10 * 3600},      // southern: daylight time over new year
        {"NZST-12NZDT,M9.5.0,M4.1.0/3", 12 * 3600},       //
        {"<-04>4<-03>,M9.1.6/24,M4.1.6/24", -4 * 3600},   // quoted names, changes at 24:00
        {"<-03>3<-02>,M3.5.0/-2,M10.5.0/-1", -2 * 3600},  // changes at negative times
        {"IST-2IDT,M3.4.4/26,M10.5.0", 3 * 3600},         // a change at 26:00 (the day after)
        {"<+0330>-3:30", 12600},                          // a quoted name, half an hour
        {"<+1245>-12:45<+1345>,M9.5.0/2:45,M4.1.0/3:45", 12 * 3600 + 2700},
        {"XXX3YYY,J60/2,J300/2", -2 * 3600},              // Jn: 29 February never counted
        {"XXX3YYY,59/2,299", -2 * 3600},                  // n: 29 February counted
        {"XXX-3YYY,J1/0,J365/25", -2 * 3600 + 6 * 3600},  // the year's first and last days
        {"XXX3YYY,0,365/-1", -2 * 3600},
        {"AAA3BBB", -2 * 3600},  // daylight time without changes
        {"AAA3BBB,", -2 * 3600},
        {"AAA3BBB2", -2 * 3600},
        {"EST5,M3.2.0,M11.1.0", 0},  // no daylight name: an offset of 0
        {"UTC0", 0},
        {"GMT", 0},
        {"EST25", -24 * 3600},                         // hours over 24 count as 24
        {"EST5:99:99EDT4:30:30", -(4 * 3600 + 1830)},  // minutes and seconds over 59 as 59
        {"EST+5:30:15EDT+4:15,M3.2.0/1:30:45,M11.1.0/-1:15", -(4 * 3600 + 900)},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOP5", -5 * 3600},
        {"EST5EDT,M3.2.0,M11.1.0,trailing", -4 * 3600},  // what follows the rules is ignored
        {"EST5EDT,M 3. 2. 0,M11.1.0", -4 * 3600},        // blanks before numbers are read
        {"EST5EDT,M3.2.0/x,M11.1.0", -4 * 3600},         // a time that does not parse: 2:00
        {"!!!", 0},                                      // nothing parses: UTC
        {"AB5", 0},                                      // a name too short
        {"<A1>5", 0},                                    // a quoted name too short
        {"XYZ", 0},                                      // no offset
        {"EST5EDT,M3", -4 * 3600},                       // cut rules keep what was read
        {"EST5!!", 0},
        {"EST5EDT,M3.6.0,M11.1.0", -4 * 3600},  // week 6
        {"EST5EDT,M3.2.7,M11.1.0", -4 * 3600},  // weekday 7
        {"EST5EDT,J0,J365", -5 * 3600},         // J0
        {"EST5EDT,366,1", -4 * 3600},           // day 366
        {"EST5EDT,M3.2.0,M11.1.0x", -4 * 3600},
        {"EST5EDT,Jx,J300", -5 * 3600},  // J without a day
    };
    for (const Case& c : cases) {
        Comparison result = CompareZone(c.tz);
        EXPECT_EQ(result.failures, 0) << c.tz;
        EXPECT_EQ(LibraryState(July2021).offset, c.july2021) << c.tz;
    }
}

// The ways TZ names a zone: unset (/etc/localtime), empty (the file "Universal"), a leading
// colon, an absolute path, a name under $TZDIR, names of nothing, a directory.
FRESH_TEST(LocalZone, HowTzNamesTheZone) {
    TempDir dir;
    std::string berlin = ReadHostFile("/usr/share/zoneinfo/Europe/Berlin");
    WriteHostFile(dir / "TestZone", berlin);
    WriteHostFile(dir / "Universal", berlin);
    struct Case {
        const char* tz;
        const char* tzdir;      // nullptr: unset
        std::int32_t july2021;  // the offset the C library gives on 15 July 2021
    };
    const std::string absolute = dir / "TestZone";
    const Case cases[] = {
        {nullptr, nullptr, LibraryState(July2021).offset},  // whatever /etc/localtime holds
        {"", nullptr, 0},
        {":", nullptr, 0},
        {":Europe/Berlin", nullptr, 7200},
        {"/usr/share/zoneinfo/Europe/Berlin", nullptr, 7200},
        {absolute.c_str(), nullptr, 7200},
        {"TestZone", dir.path.c_str(), 7200},
        {":TestZone", dir.path.c_str(), 7200},
        {"", dir.path.c_str(), 7200},  // TZ empty reads "Universal", here a copy of Berlin
        {"Europe/Berlin", dir.path.c_str(), 0},  // not under this TZDIR: no such rule either
        {"Asia/Tokyo", "", 32400},               // an empty TZDIR
        {"No/Such_Zone", nullptr, 0},
        {"/no/such/file", nullptr, 0},
        {"Europe", nullptr, 0},                    // a directory
        {":EST5", nullptr, -5 * 3600},             // a colon, then no file: the rule
        {"AAA3BBB", dir.path.c_str(), -2 * 3600},  // no posixrules here: the US changes
    };
    UseZone(nullptr);
    for (const Case& c : cases) {
        if (c.tzdir == nullptr) {
            unsetenv("TZDIR");
        } else {
            setenv("TZDIR", c.tzdir, 1);
        }
        Comparison result = CompareZone(c.tz);
        EXPECT_EQ(result.failures, 0) << (c.tz ? c.tz : "(unset)");
        EXPECT_EQ(LibraryState(July2021).offset, c.july2021) << (c.tz ? c.tz : "(unset)");
    }
    unsetenv("TZDIR");
}

// A daylight rule without changes takes its changes from "posixrules" under TZDIR, moved onto
// its own offsets, and after the file's last transition that file's own closing rule.
FRESH_TEST(LocalZone, DefaultRulesFromPosixrules) {
    TempDir dir;
    WriteHostFile(dir / "posixrules", ReadHostFile("/usr/share/zoneinfo/Australia/Sydney"));
    setenv("TZDIR", dir.path.c_str(), 1);
    for (const char* tz : {"AAA3BBB", "AAA-9:30BBB-11,", "AAA3BBB1:15"}) {
        Comparison result = CompareZone(tz);
        EXPECT_EQ(result.failures, 0) << tz;
    }
    UseZone("AAA3BBB");
    EXPECT_EQ(LibraryState(July2021).offset, -3 * 3600);    // southern winter: standard time
    EXPECT_EQ(LibraryState(1610712000).offset, -2 * 3600);  // January 2021: daylight time
}

// Damaged and unusual zone files, each written here and named by TZ (under a name of its own:
// the C library keeps a zone file loaded while TZ stays the same).
FRESH_TEST(LocalZone, DamagedZoneFiles) {
    TempDir dir;
    const TzifData sound = Berlin2021();
    const std::string v2 = Tzif('2', sound, EuFooter);
    const std::size_t second = SecondHeader(sound);

    TzifData badIndex = sound;
    badIndex.typeOf = {2, 0};
    TzifData badDaylight = sound;
    badDaylight.types[1].daylight = 2;
    TzifData badAbbreviation = sound;
    badAbbreviation.types[1].abbreviation = 10;
    TzifData lastAbbreviation = sound;
    lastAbbreviation.types[1].abbreviation = 9;  // the end of the characters: accepted
    TzifData leaps = sound;
    leaps.leaps = {{1435708825, 26}, {1483228826, 27}};
    TzifData doubleLeap = sound;
    doubleLeap.leaps = {{1435708825, 26}, {1435708826, 27}};
    TzifData far = sound;
    far.times = {-(std::int64_t{1} << 59), 1616893200, 1635642000};
    far.typeOf = {0, 1, 0};
    TzifData allDaylight = sound;
    allDaylight.types = {{7200, 1, 4}, {10800, 1, 4}};
    TzifData noTransitions = sound;
    noTransitions.times.clear();
    noTransitions.typeOf.clear();
    noTransitions.types = {{7200, 1, 4}, {3600, 0, 0}};

    struct Case {
        const char* name;
        std::string bytes;
        std::int32_t july2021;  // the offset the C library gives on 15 July 2021
    };
    const Case cases[] = {
        {"sound version 1", Tzif('\0', sound, ""), 7200},
        {"sound version 2", v2, 7200},
        {"version 3, rule at 25:00", Tzif('3', sound, "\nCET-1CEST,M3.5.0/-1,M10.5.0/25\n"), 7200},
        {"version 4", Tzif('4', sound, EuFooter), 7200},
        {"an unknown version", Tzif('9', sound, EuFooter), 7200},
        {"header cut", v2.substr(0, 30), 0},
        {"no magic", "TZjf" + v2.substr(4), 0},
        {"counts past the end", WithCount(Tzif('\0', sound, ""), 0, 3, 200), 0},
        {"64-bit counts past the end", WithCount(v2, second, 3, 200), 0},
        {"a negative count", WithCount(v2, 0, 3, 0xFFFFFFFF), 0},
        {"more indicators than types", WithCount(v2, second, 1, 5), 0},
        {"type index out of range", Tzif('2', badIndex, EuFooter), 0},
        {"daylight flag 2", Tzif('2', badDaylight, EuFooter), 0},
        {"abbreviation past the characters", Tzif('2', badAbbreviation, EuFooter), 0},
        {"abbreviation at the characters' end", Tzif('2', lastAbbreviation, EuFooter), 7200},
        {"version 2, 64-bit block cut", v2.substr(0, v2.size() - EuFooter.size() - 5), 0},
        {"version 2, nothing after the data", v2.substr(0, v2.size() - EuFooter.size()), 0},
        {"version 2, one newline after the data", v2.substr(0, v2.size() - EuFooter.size()) + "\n",
         0},
        {"rule without its closing newline", v2.substr(0, v2.size() - 1), 7200},
        {"empty rule", Tzif('2', sound, "\n\n"), 7200},
        {"rule not after a newline", Tzif('2', sound, "XCET-1CEST,M3.5.0,M10.5.0/3\n"), 7200},
        {"rule that does not parse", Tzif('2', sound, "\n!!!\n"), 7200},
        {"rule with a NUL byte", Tzif('2', sound, std::string("\nCET-1CEST,M3.5.0\0,M4\n", 22)),
         7200},
        {"leap seconds", Tzif('2', leaps, EuFooter), 7200},
        {"two leap seconds in a row", Tzif('2', doubleLeap, EuFooter), 7200},
        {"a transition far in the past", Tzif('2', far, EuFooter), 7200},
        {"only daylight types", Tzif('2', allDaylight, EuFooter), 10800},
        {"no transitions: the rule is not used", Tzif('2', noTransitions, EuFooter), 3600},
        {"trailing bytes after version 1", Tzif('\0', sound, "") + "garbage", 7200},
    };
    int index = 0;
    for (const Case& c : cases) {
        std::string path = dir / ("zone" + std::to_string(index++));
        WriteHostFile(path, c.bytes);
        Comparison result = CompareZone(path.c_str());
        EXPECT_EQ(result.failures, 0) << c.name;
        EXPECT_EQ(LibraryState(July2021).offset, c.july2021) << c.name;
    }
    // A file without types: the C library reads past its table of types (whatever lies there
    // becomes the offset), so it is no oracle here; the zone is refused, UTC.
    std::string path = dir / "notypes";
    WriteHostFile(path, Tzif('2', TzifData{}, "\nUTC0\n"));
    UseZone(path.c_str());
    LocalFields f{};
    ASSERT_TRUE(HostTimeToLocal(July2021, f));
    EXPECT_EQ(f.offset, 0);
    std::time_t when = 0;
    ASSERT_TRUE(LocalToHostTime(Wall(July2021), when));
    EXPECT_EQ(when, July2021);
}

// Where a wall-clock time falls in a gap the search lands on one side of it, and in an overlap
// on the instance nearer its start: the offset the last conversion ended on, in any zone,
// decides. Both searches start from every offset from -12:00 to +14:00 (set by a conversion in a
// zone of that fixed offset) for gaps and overlaps of every kind: daylight time beginning and
// ending, a change of standard time, a day skipped, half an hour, half-hour daylight time.
FRESH_TEST(LocalZone, GapsAndOverlapsFollowTheLastConversion) {
    struct Case {
        const char* zone;
        LocalFields wall;
    };
    const Case cases[] = {
        {"Europe/Berlin", {2021, 3, 28, 2, 30, 0, false, 0}},        // daylight time begins
        {"Europe/Berlin", {2021, 10, 31, 2, 30, 0, false, 0}},       // daylight time ends
        {"Europe/Moscow", {2011, 3, 27, 2, 30, 0, false, 0}},        // standard time moves on
        {"Asia/Pyongyang", {2018, 5, 4, 23, 45, 0, false, 0}},       // half an hour forward
        {"Asia/Pyongyang", {2015, 8, 15, 0, 15, 0, false, 0}},       // half an hour back
        {"Pacific/Apia", {2011, 12, 30, 12, 0, 0, false, 0}},        // a day skipped
        {"Australia/Lord_Howe", {2021, 10, 3, 2, 15, 0, false, 0}},  // half-hour daylight time
        {"Australia/Lord_Howe", {2021, 4, 4, 1, 45, 0, false, 0}},
        {"America/St_Johns", {2021, 3, 14, 2, 30, 0, false, 0}},
        {"Europe/Volgograd", {2020, 12, 27, 1, 30, 0, false, 0}},
        {"Antarctica/Troll", {2021, 3, 28, 1, 30, 0, false, 0}},  // two hours forward
        {"America/Caracas", {2016, 5, 1, 2, 45, 0, false, 0}},
    };
    for (const Case& c : cases) {
        Comparison result;
        result.zone = c.zone;
        for (int east = -12 * 60; east <= 14 * 60; east += 15) {
            char fixed[32];
            int west = -east;
            std::snprintf(fixed, sizeof fixed, "<ZZZ>%s%d:%02d", west < 0 ? "-" : "",
                          std::abs(west) / 60, std::abs(west) % 60);
            UseZone(fixed);
            CompareHostTime(result, Wall(946684800));
            UseZone(c.zone);
            CompareHostTime(result, c.wall);
        }
        EXPECT_EQ(result.failures, 0) << c.zone << " " << Show(c.wall);
    }
    // Berlin, as the C library gives it: the gap's 2:30 is 3:30 summer time from any start; the
    // overlap's 2:30 is the summer one after a summer conversion and the winter one after a
    // winter conversion.
    UseZone("Europe/Berlin");
    std::time_t when = 0;
    const LocalFields summer{2021, 7, 1, 12, 0, 0, false, 0};
    const LocalFields winter{2021, 1, 1, 12, 0, 0, false, 0};
    const LocalFields gap{2021, 3, 28, 2, 30, 0, false, 0};
    const LocalFields overlap{2021, 10, 31, 2, 30, 0, false, 0};
    for (const LocalFields& start : {summer, winter}) {
        ASSERT_TRUE(LocalToHostTime(start, when));
        ASSERT_TRUE(LocalToHostTime(gap, when));
        EXPECT_EQ(when, 1616895000);
    }
    ASSERT_TRUE(LocalToHostTime(summer, when));
    ASSERT_TRUE(LocalToHostTime(overlap, when));
    EXPECT_EQ(when, 1635640200);
    ASSERT_TRUE(LocalToHostTime(winter, when));
    ASSERT_TRUE(LocalToHostTime(overlap, when));
    EXPECT_EQ(when, 1635643800);
}

// The zone is read once per TZ value: a file replaced under an unchanged TZ is not read again
// (as with the C library), and a new TZ value is.
FRESH_TEST(LocalZone, TheZoneIsReadOncePerTzValue) {
    TempDir dir;
    const std::string path = dir / "Zone";
    WriteHostFile(path, ReadHostFile("/usr/share/zoneinfo/Europe/Berlin"));
    UseZone(path.c_str());
    LocalFields f{};
    ASSERT_TRUE(HostTimeToLocal(July2021, f));
    EXPECT_EQ(f.offset, 7200);
    WriteHostFile(path + ".new", ReadHostFile("/usr/share/zoneinfo/Asia/Tokyo"));
    ASSERT_EQ(std::rename((path + ".new").c_str(), path.c_str()), 0);  // a new file, same name
    ASSERT_TRUE(HostTimeToLocal(July2021, f));
    EXPECT_EQ(f.offset, 7200);
    EXPECT_EQ(LibraryState(July2021).offset, 7200);
    const std::string again = "/" + path;  // the same file under another TZ value
    UseZone(again.c_str());
    ASSERT_TRUE(HostTimeToLocal(July2021, f));
    EXPECT_EQ(f.offset, 9 * 3600);
    EXPECT_EQ(LibraryState(July2021).offset, 9 * 3600);
}

// A FIFO where the zone file is looked for is refused at once, as a missing file is (UTC); the
// C library would wait in its open for a writer, so it is not asked here. The alarm ends the
// test, failing, should the read wait after all.
FRESH_TEST(LocalZone, AFifoInPlaceOfTheZoneFileIsNotWaitedOn) {
    TempDir dir;
    const std::string fifo = dir / "Zone";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    setenv("TZ", fifo.c_str(), 1);  // no tzset: the C library's own reading would block
    alarm(10);
    LocalFields f{};
    ASSERT_TRUE(HostTimeToLocal(July2021, f));
    alarm(0);
    EXPECT_EQ(f.offset, 0);
    EXPECT_EQ(f.hour, 12);
}
