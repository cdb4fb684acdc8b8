// The local zone. Where the rules leave one answer, the C library is the oracle: every zone file
// on this machine and a table of ordinary POSIX rules, both directions (host time to local
// fields as localtime_r gives them, local fields to a host time as mktime with tm_isdst = -1
// gives it), at every change of offset from 1980 to 2037, around it, and at ordinary times, and
// for zone files whose closing rule keeps both changes inside each year at ordinary times to
// 2108. Where the rules decide what the C library need not agree with (a wall-clock time a
// change skips or shows twice, a zone file's closing rule past its last transition in general,
// rules whose changes cross a year's end, rules that do not read, damaged files), the
// expectations are worked out by hand: a newer C library or tz database cannot fail these
// while the zone is read right.
//
// The tests that set TZ run each in a process of their own, since the C library and the zone
// module both keep the zone loaded.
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
constexpr std::int64_t OracleStart = 315446400;  // 1979-12-31 00:00:00 UTC
constexpr std::int64_t OracleEnd = 2145916800;   // 2038-01-01 00:00:00 UTC
constexpr std::int64_t RuleEnd = 4386268800;     // 2109-01-01 00:00:00 UTC
constexpr std::int64_t July2021 = 1626350400;    // 2021-07-15 12:00:00 UTC
constexpr int MaxReported = 5;                   // failures shown per zone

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

// Local fields as wall-clock seconds (second 60 counted as the next minute's first).
std::int64_t WallSeconds(const LocalFields& f) {
    std::tm tm{};
    tm.tm_year = f.year - 1900;
    tm.tm_mon = f.month - 1;
    tm.tm_mday = f.day;
    tm.tm_hour = f.hour;
    tm.tm_min = f.minute;
    tm.tm_sec = f.second;
    return timegm(&tm);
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

// Local fields to a host time: ours against `expected`.
void ExpectHostTime(Comparison& c, const LocalFields& wall, bool expectedOk,
                    std::int64_t expected) {
    std::time_t got = 0;
    bool gotOk = LocalToHostTime(wall, got);
    ++c.checks;
    if (expectedOk != gotOk || (expectedOk && expected != got)) {
        Fail(c, "host time of " + Show(wall) + ": expected " +
                    (expectedOk ? std::to_string(expected) : "none") + ", got " +
                    (gotOk ? std::to_string(got) : "none"));
    }
}

// The amount the C library's zone moves the wall clock by at a host time.
std::int64_t LibraryShift(std::int64_t when) {
    LocalFields f{};
    if (!LibraryLocal(when, f)) return 0;
    return WallSeconds(f) - when;
}

// A change of offset in the C library's view: the first second of the new state, and the
// wall-clock stretch that it skips or shows twice.
struct Change {
    std::int64_t at;
    std::int64_t shiftBefore, shiftAfter;
    std::int64_t wallFrom() const { return at + std::min(shiftBefore, shiftAfter); }
    std::int64_t wallTo() const { return at + std::max(shiftBefore, shiftAfter); }
};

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

// The changes of offset or daylight saving in the C library's view from `from` to `to`, found
// a day apart and narrowed to the second.
std::vector<Change> LibraryChanges(std::int64_t from, std::int64_t to) {
    std::vector<Change> found;
    ZoneState previous = LibraryState(from);
    for (std::int64_t t = from + Day; t <= to; t += Day) {
        ZoneState now = LibraryState(t);
        if (now == previous) continue;
        std::int64_t lo = t - Day, hi = t;  // state(lo) == previous, state(hi) differs
        while (hi - lo > 1) {
            std::int64_t mid = lo + (hi - lo) / 2;
            (LibraryState(mid) == previous ? lo : hi) = mid;
        }
        found.push_back(Change{hi, LibraryShift(hi - 1), LibraryShift(hi)});
        previous = now;
    }
    return found;
}

// Local fields to a host time, checked as the rules decide: a wall-clock time no change skips
// or repeats has one host time, the C library's; one in a single change's stretch is read with
// the offset before that change. Times near two changes at once are left out.
void CheckHostTime(Comparison& c, const std::vector<Change>& changes, const LocalFields& wall) {
    const std::int64_t w = WallSeconds(wall);
    const Change* within = nullptr;
    int count = 0;
    for (const Change& change : changes) {
        if (w >= change.wallFrom() && w < change.wallTo()) {
            within = &change;
            ++count;
        }
    }
    if (count > 1) return;
    if (within != nullptr) {
        ExpectHostTime(c, wall, true, w - within->shiftBefore);
        return;
    }
    std::int64_t expected = 0;
    bool expectedOk = LibraryHostTime(wall, expected);
    ExpectHostTime(c, wall, expectedOk, expected);
}

// Ours alone past the oracle's years: the host time found shows the fields again, or lies in
// a gap within a few hours after them.
void CheckRoundTrip(Comparison& c, const LocalFields& wall) {
    std::time_t when = 0;
    LocalFields back{};
    ++c.checks;
    if (!LocalToHostTime(wall, when) || !HostTimeToLocal(when, back)) {
        Fail(c, "no host time for " + Show(wall));
        return;
    }
    std::int64_t ahead = WallSeconds(back) - WallSeconds(wall);
    if (ahead < 0 || ahead > 3 * Hour) Fail(c, Show(wall) + " came back as " + Show(back));
}

// Compares both directions around each change and at ordinary times: the local fields an hour,
// a minute and a second either side of each change, every wall-clock time around it (a quarter
// of an hour apart, its stretch's edges to the second, an hour beyond), and the 1st and 15th of
// each month (and 29 February) at four times of day, through `lastYear` (2037 for zone files).
// Later years, to 2107, are held to the round trip alone.
Comparison CompareZone(const char* tz, int lastYear = 2037) {
    UseZone(tz);
    Comparison c;
    c.zone = tz == nullptr ? "(unset)" : tz;
    const std::vector<Change> changes =
        LibraryChanges(OracleStart, lastYear == 2037 ? OracleEnd : RuleEnd);
    for (const Change& change : changes) {
        for (std::int64_t d : {-Hour, -Minute, -Second, Second * 0, Second, Minute, Hour})
            CompareLocal(c, change.at + d);
        for (std::int64_t w = change.wallFrom() - Hour; w <= change.wallTo() + Hour; w += 900)
            CheckHostTime(c, changes, Wall(w));
        for (std::int64_t edge : {change.wallFrom(), change.wallTo()}) {
            for (std::int64_t d : {-2 * Second, -Second, Second * 0, Second})
                CheckHostTime(c, changes, Wall(edge + d));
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
                    if (year > lastYear) {
                        CheckRoundTrip(c, wall);
                        continue;
                    }
                    CheckHostTime(c, changes, wall);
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

// Whether a zone file's closing rule has daylight time with both yearly changes inside the
// year: month-weekday changes from February to November, which no time of day (under a week)
// and no offset moves into another year. Of the others the C library need not agree.
bool ClosingRuleStaysInsideTheYear(const std::string& name) {
    LocalZone zone;
    if (!ReadZoneFile(ReadHostFile("/usr/share/zoneinfo/" + name), zone) || !zone.hasRules ||
        !zone.rules.daylight) {
        return false;
    }
    return std::all_of(std::begin(zone.rules.change), std::end(zone.rules.change),
                       [](const ZoneChange& change) {
                           return change.kind == ChangeDay::MonthWeekDay && change.month >= 2 &&
                                  change.month <= 11;
                       });
}

// The zone in force against the C library past 2037, in its closing rule's years: the 1st and
// 15th of each month to 2108 at four times of day, both directions.
void CompareRuleYears(Comparison& c) {
    const std::vector<Change> changes = LibraryChanges(OracleEnd - Day, RuleEnd);
    for (int year = 2038; year <= 2108; ++year) {
        for (int month = 1; month <= 12; ++month) {
            for (int day : {1, 15}) {
                for (int seconds : {0, 3 * 3600 + 1800, 12 * 3600, 86398}) {
                    LocalFields wall{year,         month, day, seconds / 3600, seconds / 60 % 60,
                                     seconds % 60, false, 0};
                    CheckHostTime(c, changes, wall);
                    std::int64_t when = 0;
                    if (LibraryHostTime(wall, when)) CompareLocal(c, when);
                }
            }
        }
    }
}

// Every zone file whose name lies in [from, to); those whose closing rule stays inside each
// year also in that rule's years.
void CompareZoneFiles(const std::string& from, const std::string& to) {
    std::vector<std::string> names = ZoneFiles(from, to);
    ASSERT_FALSE(names.empty()) << "no zone files from " << from << " to " << to;
    for (const std::string& name : names) {
        Comparison c = CompareZone(name.c_str());
        if (ClosingRuleStaysInsideTheYear(name)) {
            CompareRuleYears(c);
        }
        EXPECT_GT(c.checks, 1000) << name;
        if (c.failures > 0) ADD_FAILURE() << name << ": " << c.failures << " of " << c.checks;
    }
}

std::size_t SecondHeader(const TzifData& d) {
    return TzifBlock('2', d, 4).size();
}

// What a zone says of a host time: its offset and daylight saving.
struct Said {
    std::int64_t when;
    std::int32_t offset;
    bool daylight;
};

// Checks `zone` against moments worked out by hand.
void ExpectMoments(const LocalZone& zone, const std::vector<Said>& moments,
                   const std::string& what) {
    for (const Said& s : moments) {
        LocalFields f{};
        ASSERT_TRUE(ZoneLocalFields(zone, s.when, f)) << what << " at " << s.when;
        EXPECT_EQ(f.offset, s.offset) << what << " at " << s.when;
        EXPECT_EQ(f.daylight, s.daylight) << what << " at " << s.when;
    }
}

LocalZone ZoneOfRule(const char* rule) {
    LocalZone zone;
    ReadPosixZone(rule, zone.rules);
    return zone;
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
    // The first within the stamp years: the one at the end of 1979 (1980-01-01 10:59:60 in
    // Sydney, in its first hours).
    LocalFields end1979{};
    ASSERT_TRUE(LibraryLocal(inserted.front(), end1979));
    EXPECT_TRUE(SameLocal(end1979, {1979, 12, 31, 23, 59, 60, false, 0})) << Show(end1979);
    for (const char* zone : zones) {
        Comparison c = CompareZone(zone);
        LocalFields first{};
        ASSERT_TRUE(LibraryLocal(inserted.front(), first));
        EXPECT_EQ(first.second, 60) << zone << " counts no leap seconds";
        // Each second around an inserted one shows fields no other second shows.
        for (std::int64_t t : inserted) {
            for (std::int64_t d = -2; d <= 2; ++d) {
                CompareLocal(c, t + d);
                LocalFields f{};
                if (LibraryLocal(t + d, f)) ExpectHostTime(c, f, true, t + d);
            }
        }
        EXPECT_GT(c.checks, 1000) << zone;
        EXPECT_EQ(c.failures, 0) << zone;
    }
}

// Ordinary POSIX rules, each as TZ (none names a file here), over every year a stamp holds: the
// rules leave one answer, and the C library gives it.
FRESH_TEST(LocalZone, PosixRulesAsTheLibraryReadsThem) {
    struct Case {
        const char* tz;
        std::int32_t july2021;  // the offset on 15 July 2021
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
        {"EST+5:30:15EDT+4:15,M3.2.0/1:30:45,M11.1.0/-1:15", -(4 * 3600 + 900)},
        {"UTC0", 0},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOP5", -5 * 3600},
    };
    for (const Case& c : cases) {
        Comparison result = CompareZone(c.tz, 2107);
        EXPECT_EQ(result.failures, 0) << c.tz;
        LocalFields f{};
        ASSERT_TRUE(HostTimeToLocal(July2021, f));
        EXPECT_EQ(f.offset, c.july2021) << c.tz;
    }
}

// The changes' forms, by hand: "Jn" never counts 29 February, "n" does (day 365 is a leap
// year's last, and past an ordinary year's end), "Mm.5.d" is the month's last such weekday even
// in a month with four, a change may fall days into the next year, and a daylight time named
// without changes takes the US ones (second Sunday of March, first of November, at 2:00),
// whatever the tz database holds, with its own offset where it gives one.
TEST(LocalZone, PosixRuleChangesByHand) {
    constexpr std::int32_t Std = -3 * 3600, Dst = -2 * 3600;
    struct Case {
        const char* rule;
        std::vector<Said> moments;
    };
    const Case cases[] = {
        // 1 March 2024 and 2023 at 2:00, UTC-3: J60 is 1 March in either year.
        {"XXX3YYY,J60/2,J300/2",
         {{1709269200 - 1, Std, false},
          {1709269200, Dst, true},
          {1677646800 - 1, Std, false},
          {1677646800, Dst, true}}},
        // Day 59: 29 February 2024, but 1 March 2023.
        {"XXX3YYY,59/2,299",
         {{1709182800 - 1, Std, false},
          {1709182800, Dst, true},
          {1677646800 - 1, Std, false},
          {1677646800, Dst, true}}},
        // February 2021 has four Sundays: its last is the 28th (05:00 UTC).
        {"XXX3YYY,M2.5.0,M11.1.0", {{1614488400 - 1, Std, false}, {1614488400, Dst, true}}},
        // Daylight time from 1 January 0:00 to 31 December 25:00: all year round, the end
        // of one year meeting the start of the next (31 December 2021 22:00 UTC).
        {"XXX-3YYY,J1/0,J365/25", {{1640988000, 4 * 3600, true}, {July2021, 4 * 3600, true}}},
        // Days 0 and 365 at 2:00 and -1:00: from 1 January 05:00 UTC; in 2024 (a leap year)
        // to 31 December 01:00 UTC, in 2023 to day 365 of 2023, 1 January 2024 01:00 UTC.
        {"XXX3YYY,0,365/-1",
         {{1704070800 - 1, Dst, true},
          {1704070800, Std, false},
          {1704085200 - 1, Std, false},
          {1704085200, Dst, true},
          {1735606800 - 1, Dst, true},
          {1735606800, Std, false},
          {1735707600 - 1, Std, false},
          {1735707600, Dst, true}}},
        // No changes given: 14 March and 7 November 2021, 11 March 1990 (the US changes of
        // today, not of 1990).
        {"AAA3BBB",
         {{1615698000 - 1, Std, false},
          {1615698000, Dst, true},
          {1636257600 - 1, Dst, true},
          {1636257600, Std, false},
          {637131600, Dst, true}}},
        {"AAA3BBB2", {{1615698000 - 1, Std, false}, {1615698000, Dst, true}}},
        // Daylight offsets of their own, the US changes at 2:00 of each side's wall clock:
        // UTC-1:15 from 14 March 05:00 UTC to 7 November 03:15 UTC 2021; UTC+11 from 13 March
        // 16:30 UTC to 6 November 15:00 UTC 2021 beside UTC+9:30.
        {"AAA3BBB1:15",
         {{1615698000 - 1, Std, false},
          {1615698000, -4500, true},
          {1636254900 - 1, -4500, true},
          {1636254900, Std, false}}},
        {"AAA-9:30BBB-11",
         {{1615653000 - 1, 34200, false},
          {1615653000, 39600, true},
          {1636210800 - 1, 39600, true},
          {1636210800, 34200, false}}},
        {"EST5", {{July2021, -5 * 3600, false}}},
    };
    for (const Case& c : cases) {
        PosixZone rules;
        EXPECT_TRUE(ReadPosixZone(c.rule, rules)) << c.rule;
        ExpectMoments(ZoneOfRule(c.rule), c.moments, c.rule);
    }
}

// A rule that does not read, as a whole, is UTC: nothing of it is half taken.
TEST(LocalZone, RulesThatDoNotReadAreUtc) {
    const char* rules[] = {
        "!!!",
        "AB5",                              // a name too short
        "<A1>5",                            // a quoted name too short
        "XYZ",                              // no offset
        "EST25",                            // hours over 24
        "EST5:99EDT",                       // minutes over 59
        "EST5:30:99",                       // seconds over 59
        "EST5,M3.2.0,M11.1.0",              // changes without a daylight name
        "EST5EDT,",                         // a comma and nothing
        "EST5EDT,M3",                       // cut
        "EST5EDT,M3.2.0",                   // one change
        "EST5EDT,M3.2.0,M11.1.0,trailing",  // more after the changes
        "EST5EDT,M3.2.0,M11.1.0x",
        "EST5!!",
        "EST5EDT,M 3. 2. 0,M11.1.0",   // blanks
        "EST5EDT,M3.2.0/x,M11.1.0",    // a time that does not read
        "EST5EDT,M3.2.0/168,M11.1.0",  // a time past 167 hours
        "EST5EDT,M3.6.0,M11.1.0",      // week 6
        "EST5EDT,M3.2.7,M11.1.0",      // weekday 7
        "EST5EDT,M13.1.0,M11.1.0",     // month 13
        "EST5EDT,J0,J365",             // J0
        "EST5EDT,366,1",               // day 366
        "EST5EDT,Jx,J300",             // J without a day
        "",
    };
    for (const char* rule : rules) {
        PosixZone read;
        EXPECT_FALSE(ReadPosixZone(rule, read)) << rule;
        ExpectMoments(ZoneOfRule(rule), {{July2021, 0, false}, {1610712000, 0, false}}, rule);
    }
}

// The ways TZ names a zone: unset (/etc/localtime), empty (UTC), a leading colon, an absolute
// path, a name under $TZDIR, names of nothing, a directory. A "posixrules" file is not read.
FRESH_TEST(LocalZone, HowTzNamesTheZone) {
    TempDir dir;
    std::string berlin = ReadHostFile("/usr/share/zoneinfo/Europe/Berlin");
    WriteHostFile(dir / "TestZone", berlin);
    WriteHostFile(dir / "Universal", berlin);
    WriteHostFile(dir / "posixrules", ReadHostFile("/usr/share/zoneinfo/Australia/Sydney"));
    UseZone(nullptr);
    const std::int32_t unset = LibraryState(July2021).offset;  // whatever /etc/localtime holds
    struct Case {
        const char* tz;
        const char* tzdir;      // nullptr: unset
        std::int32_t july2021;  // the offset on 15 July 2021
    };
    const std::string absolute = dir / "TestZone";
    const Case cases[] = {
        {nullptr, nullptr, unset},
        {"", nullptr, 0},
        {":", nullptr, 0},
        {":Europe/Berlin", nullptr, 7200},
        {"/usr/share/zoneinfo/Europe/Berlin", nullptr, 7200},
        {absolute.c_str(), nullptr, 7200},
        {"TestZone", dir.path.c_str(), 7200},
        {":TestZone", dir.path.c_str(), 7200},
        {"", dir.path.c_str(), 0},               // empty is UTC, whatever "Universal" holds
        {"Europe/Berlin", dir.path.c_str(), 0},  // not under this TZDIR: no such rule either
        {"Asia/Tokyo", "", 32400},               // an empty TZDIR
        {"No/Such_Zone", nullptr, 0},
        {"/no/such/file", nullptr, 0},
        {"Europe", nullptr, 0},                    // a directory
        {":EST5", nullptr, -5 * 3600},             // a colon, then no file: the rule
        {"AAA3BBB", dir.path.c_str(), -2 * 3600},  // the US changes, not Sydney's posixrules
    };
    for (const Case& c : cases) {
        if (c.tzdir == nullptr) {
            unsetenv("TZDIR");
        } else {
            setenv("TZDIR", c.tzdir, 1);
        }
        if (c.tz == nullptr) {
            unsetenv("TZ");
        } else {
            setenv("TZ", c.tz, 1);
        }
        LocalFields f{};
        ASSERT_TRUE(HostTimeToLocal(July2021, f));
        EXPECT_EQ(f.offset, c.july2021) << (c.tz ? c.tz : "(unset)");
    }
    unsetenv("TZDIR");
}

// A zone file's own rules, by hand on Berlin's 2021 (CET, and CEST from 28 March to 31
// October): before the first transition its first type; past the last its closing rule (in
// 2050, CEST from 27 March 1:00 UTC to 30 October 1:00 UTC), or without one the last type;
// with no transitions the closing rule throughout.
TEST(LocalZone, AZoneFilesClosingRuleAndFirstType) {
    const TzifData berlin = Berlin2021();
    TzifData noTransitions = berlin;
    noTransitions.times.clear();
    noTransitions.typeOf.clear();
    TzifData daylightFirst = berlin;  // type 0 is daylight time, and comes first
    daylightFirst.types = {{7200, 1, 4}, {3600, 0, 0}};
    daylightFirst.typeOf = {1, 0};
    constexpr std::int64_t Begins2050 = 2531955600, Ends2050 = 2550704400;
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<Said> moments;
    };
    const Case cases[] = {
        {"closing rule past the last transition",
         Tzif('2', berlin, EuFooter),
         {{1635642000 - 1, 7200, true},
          {1635642000, 3600, false},
          {Begins2050 - 1, 3600, false},
          {Begins2050, 7200, true},
          {Ends2050 - 1, 7200, true},
          {Ends2050, 3600, false},
          {4340167200, 7200, true}}},  // July 2107
        {"version 1: the last type holds on",
         Tzif('\0', berlin, ""),
         {{Begins2050, 3600, false}, {4340167200, 3600, false}}},
        {"no transitions: the closing rule alone",
         Tzif('2', noTransitions, EuFooter),
         {{July2021, 7200, true}, {1610712000, 3600, false}, {Begins2050, 7200, true}}},
        {"before the first transition: type 0",
         Tzif('2', daylightFirst, ""),
         {{1616893200 - 1, 7200, true}, {1616893200, 3600, false}}},
    };
    for (const Case& c : cases) {
        LocalZone zone;
        ASSERT_TRUE(ReadZoneFile(c.bytes, zone)) << c.name;
        ExpectMoments(zone, c.moments, c.name);
    }
    // The closing rule's years convert back too: 15 July 2050 12:00 is 10:00 UTC.
    LocalZone zone;
    ASSERT_TRUE(ReadZoneFile(Tzif('2', berlin, EuFooter), zone));
    std::int64_t when = 0;
    ASSERT_TRUE(ZoneHostTime(zone, {2050, 7, 15, 12, 0, 0, false, 0}, when));
    EXPECT_EQ(when, 2541492000);
    ASSERT_TRUE(ZoneHostTime(zone, {2050, 1, 15, 12, 0, 0, false, 0}, when));
    EXPECT_EQ(when, 2525857200);
}

// Leap seconds of a zone file, by hand on Berlin's 2021 with two records: the first (a file cut
// short at its start) carries 26 seconds inserted before, the second inserts one more at the
// end of 2016 (00:59:59 in Berlin, host time 1483228825); both fall before the first
// transition, in CET. Only the second shows as second 60; the first moves the wall clock back
// 26 seconds, whose times are then read as their earlier instance.
TEST(LocalZone, LeapSecondsByHand) {
    TzifData leaps = Berlin2021();
    leaps.leaps = {{1435708825, 26}, {1483228826, 27}};
    LocalZone zone;
    ASSERT_TRUE(ReadZoneFile(Tzif('2', leaps, EuFooter), zone));
    struct Case {
        std::int64_t when;
        LocalFields shown;
    };
    const Case cases[] = {
        {1483228825, {2017, 1, 1, 0, 59, 59, false, 3600}},
        {1483228826, {2017, 1, 1, 0, 59, 60, false, 3600}},
        {1483228827, {2017, 1, 1, 1, 0, 0, false, 3600}},
        {1435708825 - 26, {2015, 7, 1, 0, 59, 59, false, 3600}},  // shown again 26 s later
        {1435708825 - 27, {2015, 7, 1, 0, 59, 58, false, 3600}},
    };
    for (const Case& c : cases) {
        LocalFields f{};
        ASSERT_TRUE(ZoneLocalFields(zone, c.when, f)) << c.when;
        EXPECT_TRUE(SameLocal(f, c.shown)) << c.when << ": " << Show(f);
        std::int64_t back = 0;
        ASSERT_TRUE(ZoneHostTime(zone, c.shown, back)) << Show(c.shown);
        EXPECT_EQ(back, c.when) << Show(c.shown);
    }
    LocalFields again{};
    ASSERT_TRUE(ZoneLocalFields(zone, 1435708825, again));
    EXPECT_TRUE(SameLocal(again, cases[3].shown)) << Show(again);
}

// Damaged and unusual zone files: refused ones leave the zone UTC; the others are read, and
// show 15 July 2021 at the offset given.
TEST(LocalZone, DamagedZoneFiles) {
    const TzifData sound = Berlin2021();
    const std::string v2 = Tzif('2', sound, EuFooter);
    const std::string data2 = v2.substr(0, v2.size() - EuFooter.size());
    const std::size_t second = SecondHeader(sound);

    TzifData badIndex = sound;
    badIndex.typeOf = {2, 0};
    TzifData badDaylight = sound;
    badDaylight.types[1].daylight = 2;
    TzifData badAbbreviation = sound;
    badAbbreviation.types[1].abbreviation = 9;  // the end of the characters: past the last
    TzifData unordered = sound;
    unordered.times = {1635642000, 1616893200};
    TzifData leaps = sound;
    leaps.leaps = {{1435708825, 26}, {1483228826, 27}};
    TzifData doubleLeap = sound;
    doubleLeap.leaps = {{1435708825, 26}, {1435708826, 27}};
    TzifData unorderedLeaps = sound;
    unorderedLeaps.leaps = {{1483228826, 27}, {1435708825, 26}};
    TzifData far = sound;
    far.times = {-(std::int64_t{1} << 59), 1616893200, 1635642000};
    far.typeOf = {0, 1, 0};
    TzifData allDaylight = sound;
    allDaylight.types = {{7200, 1, 4}, {10800, 1, 4}};
    TzifData someIndicators = sound;
    someIndicators.standard = {0};

    constexpr int Refused = -1;
    struct Case {
        const char* name;
        std::string bytes;
        int july2021;  // the offset on 15 July 2021, or Refused
    };
    const Case cases[] = {
        {"sound version 1", Tzif('\0', sound, ""), 7200},
        {"sound version 2", v2, 7200},
        {"version 3, rule at 25:00", Tzif('3', sound, "\nCET-1CEST,M3.5.0/-1,M10.5.0/25\n"), 7200},
        {"version 4", Tzif('4', sound, EuFooter), 7200},
        {"an unknown version", Tzif('9', sound, EuFooter), 7200},
        {"header cut", v2.substr(0, 30), Refused},
        {"no magic", "TZjf" + v2.substr(4), Refused},
        {"counts past the end", WithCount(Tzif('\0', sound, ""), 0, 3, 200), Refused},
        {"64-bit counts past the end", WithCount(v2, second, 3, 200), Refused},
        {"a count of 2^32 - 1", WithCount(v2, 0, 3, 0xFFFFFFFF), Refused},
        {"more indicators than types", WithCount(v2, second, 1, 5), Refused},
        {"indicators for some types only", Tzif('2', someIndicators, EuFooter), Refused},
        {"no types", Tzif('2', TzifData{}, "\nUTC0\n"), Refused},
        {"type index out of range", Tzif('2', badIndex, EuFooter), Refused},
        {"daylight flag 2", Tzif('2', badDaylight, EuFooter), Refused},
        {"abbreviation past the characters", Tzif('2', badAbbreviation, EuFooter), Refused},
        {"transitions out of order", Tzif('2', unordered, EuFooter), Refused},
        {"leap seconds out of order", Tzif('2', unorderedLeaps, EuFooter), Refused},
        {"version 2, 64-bit block cut", v2.substr(0, v2.size() - EuFooter.size() - 5), Refused},
        {"version 2, nothing after the data", data2, 7200},
        {"version 2, one newline after the data", data2 + "\n", 7200},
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
        {"trailing bytes after version 1", Tzif('\0', sound, "") + "garbage", 7200},
    };
    for (const Case& c : cases) {
        LocalZone zone;
        const bool read = ReadZoneFile(c.bytes, zone);
        EXPECT_EQ(read, c.july2021 != Refused) << c.name;
        if (!read) continue;
        ExpectMoments(zone, {{July2021, c.july2021, c.july2021 != 3600}}, c.name);
    }
    // A closing rule that does not read is no rule: the last type holds on past the last
    // transition, where a sound one would change.
    LocalZone zone;
    ASSERT_TRUE(ReadZoneFile(Tzif('2', sound, "\nCET-1CEST,M3.5.0\n"), zone));
    EXPECT_FALSE(zone.hasRules);
    ExpectMoments(zone, {{2541499200, 3600, false}}, "a cut closing rule, July 2050");
}

// A wall-clock time a change skips is read with the offset before the change (landing as far
// past it); one it shows twice is its earlier instance. Whatever was converted before, in any
// zone, the answer stays: 2:30 in Berlin's gap is 3:30 summer time, 2:30 in its overlap the
// summer one; Lord Howe's half-hour changes; Apia's skipped 30 December 2011.
FRESH_TEST(LocalZone, GapsAndOverlapsAreReadWithTheOffsetBefore) {
    struct Case {
        const char* zone;
        LocalFields wall;
        std::int64_t expected;
    };
    const Case cases[] = {
        {"Europe/Berlin", {2021, 3, 28, 2, 30, 0, false, 0}, 1616895000},
        {"Europe/Berlin", {2021, 10, 31, 2, 30, 0, false, 0}, 1635640200},
        {"Australia/Lord_Howe", {2021, 10, 3, 2, 15, 0, false, 0}, 1633189500},
        {"Australia/Lord_Howe", {2021, 4, 4, 1, 45, 0, false, 0}, 1617461100},
        {"Pacific/Apia", {2011, 12, 30, 12, 0, 0, false, 0}, 1325282400},
    };
    const LocalFields before[] = {
        {2021, 7, 1, 12, 0, 0, false, 0},
        {2021, 1, 1, 12, 0, 0, false, 0},
        {2021, 10, 31, 2, 30, 0, false, 0},
    };
    for (const Case& c : cases) {
        for (const char* other : {"Europe/Berlin", "<ZZZ>-14", "<ZZZ>12", c.zone}) {
            for (const LocalFields& earlier : before) {
                std::time_t when = 0;
                UseZone(other);
                ASSERT_TRUE(LocalToHostTime(earlier, when));
                UseZone(c.zone);
                ASSERT_TRUE(LocalToHostTime(c.wall, when)) << c.zone << " " << Show(c.wall);
                EXPECT_EQ(when, c.expected) << c.zone << " " << Show(c.wall) << " after " << other;
            }
        }
    }
}

// Local fields out of range have no host time; second 60 where no leap second is inserted is
// the next minute's first second.
TEST(LocalZone, FieldsOutOfRange) {
    const LocalZone utc;
    std::int64_t when = 0;
    for (const LocalFields& f :
         {LocalFields{2021, 2, 29, 12, 0, 0, false, 0},
          LocalFields{2021, 13, 1, 12, 0, 0, false, 0}, LocalFields{2021, 1, 1, 24, 0, 0, false, 0},
          LocalFields{2021, 1, 1, 12, 60, 0, false, 0},
          LocalFields{2021, 1, 1, 12, 0, 61, false, 0}}) {
        EXPECT_FALSE(ZoneHostTime(utc, f, when)) << Show(f);
    }
    ASSERT_TRUE(ZoneHostTime(utc, {2021, 7, 15, 11, 59, 60, false, 0}, when));
    EXPECT_EQ(when, July2021);
}

// The zone is read once per TZ value: a file replaced under an unchanged TZ is not read again,
// and a new TZ value is.
FRESH_TEST(LocalZone, TheZoneIsReadOncePerTzValue) {
    TempDir dir;
    const std::string path = dir / "Zone";
    WriteHostFile(path, ReadHostFile("/usr/share/zoneinfo/Europe/Berlin"));
    setenv("TZ", path.c_str(), 1);
    LocalFields f{};
    ASSERT_TRUE(HostTimeToLocal(July2021, f));
    EXPECT_EQ(f.offset, 7200);
    WriteHostFile(path + ".new", ReadHostFile("/usr/share/zoneinfo/Asia/Tokyo"));
    ASSERT_EQ(std::rename((path + ".new").c_str(), path.c_str()), 0);  // a new file, same name
    ASSERT_TRUE(HostTimeToLocal(July2021, f));
    EXPECT_EQ(f.offset, 7200);
    const std::string again = "/" + path;  // the same file under another TZ value
    setenv("TZ", again.c_str(), 1);
    ASSERT_TRUE(HostTimeToLocal(July2021, f));
    EXPECT_EQ(f.offset, 9 * 3600);
}

// A FIFO where the zone file is looked for is refused at once, as a missing file is (UTC). The
// alarm ends the test, failing, should the read wait after all.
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
