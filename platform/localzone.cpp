// The local time zone, read from TZ and converted by the rules of zone files and POSIX rules.
//
// State: the zone loaded for the last TZ value seen (the name it gave, without a leading ':', kept
// to notice a change; "\n" stands for an unset TZ, which no value holds), and the last local
// time turned into a host time under it with the answer. Times are seconds since
// 1970-01-01 00:00:00 UTC in 64 bits, days are days since that date, offsets seconds east of UTC.
//
// How TZ is read: unset, the file /etc/localtime; empty (or ':' alone), UTC; a leading ':' is
// dropped; the value is then tried as a zone file (a relative name under $TZDIR, or
// /usr/share/zoneinfo where TZDIR is unset or empty) and, where there is no such file, as a
// POSIX rule. Anything that fails is UTC.
#include "platform/localzone.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/smallfile.h"

namespace {

constexpr const char* DefaultZoneFile = "/etc/localtime";
constexpr const char* ZoneDirectory = "/usr/share/zoneinfo";
// Zone files are a few kilobytes; a larger file is not taken for one.
constexpr std::size_t MaxZoneFileSize = 1 << 22;

constexpr std::int64_t SecondsPerDay = 86400;
constexpr std::int32_t DefaultChangeTime = 2 * 3600;  // a change without "/time" is at 2:00
constexpr unsigned MaxOffsetHours = 24;               // of a zone's offset from UTC
constexpr unsigned MaxChangeHours = 167;              // of a change's time, either way
constexpr std::size_t HeaderSize = 44;                // a TZif header
// Local fields are looked for among the moments this far either side of them read as UTC: more
// than a zone's offset (under 26 hours) and its leap correction (seconds) move them.
constexpr std::int64_t SearchReach = 3 * SecondsPerDay;

// The module's state: the zone in force.
struct ZoneState {
    bool loaded = false;
    std::string setting;  // the name TZ gave when `zone` was loaded ("\n": unset)
    LocalZone zone;
    // The last local time turned into a host time under `zone`, since the members of one
    // archive mostly share a few stamps: its fields and the answer.
    bool lastKnown = false;
    LocalFields lastFields{};
    bool lastOk = false;
    std::time_t lastWhen = 0;
};

ZoneState Zone;

// ---------------------------------------------------------------------------------------------
// The calendar.

// a / b rounded towards minus infinity.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// True for a leap year of the Gregorian calendar.
bool IsLeapYear(std::int64_t year) {
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

// The number of days of a month (1..12) of a year.
int DaysInMonth(int month, std::int64_t year) {
    constexpr int Days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : Days[month - 1];
}

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar (month 1..12).
std::int64_t DaysFromCivil(std::int64_t year, int month, int day) {
    year -= month <= 2;
    std::int64_t era = FloorDiv(year, 400);
    std::int64_t yearOfEra = year - era * 400;
    std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

// The date of a day since 1970-01-01.
void CivilFromDays(std::int64_t days, std::int64_t& year, int& month, int& day) {
    days += 719468;
    std::int64_t era = FloorDiv(days, 146097);
    std::int64_t dayOfEra = days - era * 146097;
    std::int64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    std::int64_t shifted = (5 * dayOfYear + 2) / 153;
    day = static_cast<int>(dayOfYear - (153 * shifted + 2) / 5 + 1);
    month = static_cast<int>(shifted < 10 ? shifted + 3 : shifted - 9);
    year = yearOfEra + era * 400 + (month <= 2);
}

// The weekday of a day since 1970-01-01 (0 = Sunday; that day was a Thursday).
int Weekday(std::int64_t days) {
    return static_cast<int>(days - FloorDiv(days + 4, 7) * 7 + 4);
}

// A year the local fields hold (an int).
bool YearFits(std::int64_t year) {
    return year >= INT32_MIN && year <= INT32_MAX;
}

// The wall-clock fields of `when` shifted by `shift` seconds; false when the year does not fit.
bool SplitTime(std::int64_t when, std::int64_t shift, LocalFields& out) {
    std::int64_t days = FloorDiv(when, SecondsPerDay);
    std::int64_t seconds = when % SecondsPerDay;
    if (seconds < 0) seconds += SecondsPerDay;
    seconds += shift;
    std::int64_t carry = FloorDiv(seconds, SecondsPerDay);
    days += carry;
    seconds -= carry * SecondsPerDay;
    std::int64_t year = 0;
    CivilFromDays(days, year, out.month, out.day);
    if (!YearFits(year)) return false;
    out.year = static_cast<int>(year);
    out.hour = static_cast<int>(seconds / 3600);
    out.minute = static_cast<int>(seconds / 60 % 60);
    out.second = static_cast<int>(seconds % 60);
    return true;
}

// The UTC year of a host time; false when it does not fit.
bool UtcYear(std::int64_t when, std::int64_t& year) {
    LocalFields utc{};
    if (!SplitTime(when, 0, utc)) return false;
    year = utc.year;
    return true;
}

// Local fields as seconds since 1970-01-01 00:00:00, every day 86400 seconds long.
std::int64_t FieldSeconds(const LocalFields& f) {
    return DaysFromCivil(f.year, f.month, f.day) * SecondsPerDay + f.hour * 3600 + f.minute * 60 +
           f.second;
}

// ---------------------------------------------------------------------------------------------
// POSIX rules.

// The classes of characters a rule is read by, those of the C locale.
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// A number of one or more digits no larger than `limit`; false (nothing consumed) otherwise.
bool ReadNumber(const char*& p, unsigned limit, unsigned& value) {
    const char* q = p;
    std::uint64_t number = 0;
    for (; IsDigit(*q); ++q) {
        number = number * 10 + static_cast<unsigned>(*q - '0');
        if (number > limit) return false;
    }
    if (q == p) return false;
    value = static_cast<unsigned>(number);
    p = q;
    return true;
}

// "[+-]hh[:mm[:ss]]", hours up to `maxHours`, minutes and seconds up to 59, as signed seconds.
bool ReadSignedClock(const char*& p, unsigned maxHours, std::int32_t& seconds) {
    const char* q = p;
    bool negative = *q == '-';
    if (*q == '+' || *q == '-') ++q;
    unsigned hours = 0, minutes = 0, secs = 0;
    if (!ReadNumber(q, maxHours, hours)) return false;
    if (*q == ':') {
        ++q;
        if (!ReadNumber(q, 59, minutes)) return false;
        if (*q == ':') {
            ++q;
            if (!ReadNumber(q, 59, secs)) return false;
        }
    }
    std::int32_t value = static_cast<std::int32_t>(hours * 3600 + minutes * 60 + secs);
    seconds = negative ? -value : value;
    p = q;
    return true;
}

// A zone name: three or more letters, or three or more letters, digits and signs in "<...>".
bool ReadZoneName(const char*& p) {
    const char* q = p;
    while (IsLetter(*q)) ++q;
    if (q - p >= 3) {
        p = q;
        return true;
    }
    if (*p != '<') return false;
    const char* start = p + 1;
    for (q = start; IsLetter(*q) || IsDigit(*q) || *q == '+' || *q == '-';) ++q;
    if (*q != '>' || q - start < 3) return false;
    p = q + 1;
    return true;
}

// The offset after a zone name, given west of UTC, as seconds east of it.
bool ReadOffset(const char*& p, std::int32_t& offset) {
    std::int32_t west = 0;
    if (!ReadSignedClock(p, MaxOffsetHours, west)) return false;
    offset = -west;
    return true;
}

// The US changes, taken where a rule names a daylight time but not its changes: the second
// Sunday of March and the first Sunday of November, at 2:00.
ZoneChange UsChange(bool begins) {
    return ZoneChange{ChangeDay::MonthWeekDay, 0, begins ? 3 : 11, begins ? 2 : 1,
                      DefaultChangeTime};
}

// One change, "date[/time]": "Jn", "n" or "Mm.w.d", then the time (2:00 when not given).
bool ReadChange(const char*& p, ZoneChange& change) {
    unsigned value = 0;
    if (*p == 'J') {
        ++p;
        if (!ReadNumber(p, 365, value) || value == 0) return false;
        change = ZoneChange{ChangeDay::JulianDay, static_cast<int>(value), 0, 0, 0};
    } else if (IsDigit(*p)) {
        if (!ReadNumber(p, 365, value)) return false;
        change = ZoneChange{ChangeDay::DayOfYear, static_cast<int>(value), 0, 0, 0};
    } else if (*p == 'M') {
        ++p;
        unsigned month = 0, week = 0, weekday = 0;
        if (!ReadNumber(p, 12, month) || month == 0 || *p++ != '.' || !ReadNumber(p, 5, week) ||
            week == 0 || *p++ != '.' || !ReadNumber(p, 6, weekday)) {
            return false;
        }
        change = ZoneChange{ChangeDay::MonthWeekDay, static_cast<int>(weekday),
                            static_cast<int>(month), static_cast<int>(week), 0};
    } else {
        return false;
    }
    change.time = DefaultChangeTime;
    if (*p != '/') return true;
    ++p;
    return ReadSignedClock(p, MaxChangeHours, change.time);
}

// Reads a whole rule into `rules`; false where any of it does not read.
bool ReadWholeRule(const char* p, PosixZone& rules) {
    if (!ReadZoneName(p) || !ReadOffset(p, rules.offset[0])) return false;
    if (*p == '\0') return true;
    if (!ReadZoneName(p)) return false;
    rules.daylight = true;
    rules.offset[1] = rules.offset[0] + 3600;  // an hour ahead, unless it says otherwise
    if (*p != ',' && *p != '\0' && !ReadOffset(p, rules.offset[1])) return false;
    if (*p == '\0') {
        rules.change[0] = UsChange(true);
        rules.change[1] = UsChange(false);
        return true;
    }
    return *p++ == ',' && ReadChange(p, rules.change[0]) && *p++ == ',' &&
           ReadChange(p, rules.change[1]) && *p == '\0';
}

// The host time of a change in a year, its local time taken at `offset`.
std::int64_t ChangeTime(const ZoneChange& change, std::int32_t offset, std::int64_t year) {
    std::int64_t days = DaysFromCivil(year, 1, 1);
    switch (change.kind) {
        case ChangeDay::JulianDay:
            days += change.day - 1 + (change.day >= 60 && IsLeapYear(year));
            break;
        case ChangeDay::DayOfYear:
            days += change.day;
            break;
        case ChangeDay::MonthWeekDay: {
            const std::int64_t first = DaysFromCivil(year, change.month, 1);
            int day = change.day - Weekday(first);
            if (day < 0) day += 7;
            for (int week = 1; week < change.week && day + 7 < DaysInMonth(change.month, year);
                 ++week) {
                day += 7;
            }
            days = first + day;
            break;
        }
    }
    return days * SecondsPerDay + change.time - offset;
}

// The changes of a rule with daylight time in the years `from` to `to`, in order of the year
// and, within it, daylight time's beginning before its end.
template <typename Visit>
void ForEachRuleChange(const PosixZone& rules, std::int64_t from, std::int64_t to, Visit visit) {
    for (std::int64_t year = from; year <= to; ++year) {
        visit(ChangeTime(rules.change[0], rules.offset[0], year), true);
        visit(ChangeTime(rules.change[1], rules.offset[1], year), false);
    }
}

// Whether a rule has daylight time in force at a host time of a UTC year: as the latest of
// the changes at or before it says (of equal ones, the later in the rule's order).
bool RuleDaylight(const PosixZone& rules, std::int64_t when, std::int64_t year) {
    if (!rules.daylight) return false;
    bool daylight = false;
    std::int64_t latest = INT64_MIN;
    // A change of one year can fall days into the next; two years back always hold one before.
    ForEachRuleChange(rules, year - 2, year + 1, [&](std::int64_t at, bool begins) {
        if (at <= when && at >= latest) {
            latest = at;
            daylight = begins;
        }
    });
    return daylight;
}

// ---------------------------------------------------------------------------------------------
// Zone files (TZif).

// The counts of a TZif header.
struct ZoneHeader {
    char version;
    std::uint64_t universalCount, standardCount, leapCount, timeCount, typeCount, charCount;
};

// The big-endian 32-bit number at `at`.
std::uint32_t Big32(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i)
        value = (value << 8) | static_cast<std::uint8_t>(bytes[at + i]);
    return value;
}

// The big-endian signed number of `width` (4 or 8) bytes at `at`.
std::int64_t BigSigned(const std::string& bytes, std::size_t at, std::size_t width) {
    if (width == 4) return static_cast<std::int32_t>(Big32(bytes, at));
    return static_cast<std::int64_t>((std::uint64_t{Big32(bytes, at)} << 32) |
                                     Big32(bytes, at + 4));
}

// The header at `at`; false where it is cut or is no sound TZif header: at least one type and
// one abbreviation character, and each kind of indicator given for every type or none.
bool ReadZoneHeader(const std::string& bytes, std::uint64_t at, ZoneHeader& header) {
    if (at > bytes.size() || bytes.size() - at < HeaderSize) return false;
    if (bytes.compare(at, 4, "TZif") != 0) return false;
    header = ZoneHeader{bytes[at + 4],         Big32(bytes, at + 20), Big32(bytes, at + 24),
                        Big32(bytes, at + 28), Big32(bytes, at + 32), Big32(bytes, at + 36),
                        Big32(bytes, at + 40)};
    const ZoneHeader& h = header;
    return h.typeCount > 0 && h.charCount > 0 &&
           (h.standardCount == 0 || h.standardCount == h.typeCount) &&
           (h.universalCount == 0 || h.universalCount == h.typeCount);
}

// The bytes of the data block a header describes, its times `width` bytes wide.
std::uint64_t DataSize(const ZoneHeader& h, std::uint64_t width) {
    return h.timeCount * (width + 1) + h.typeCount * 6 + h.charCount + h.leapCount * (width + 4) +
           h.standardCount + h.universalCount;
}

// The closing rule after a 64-bit data block: a newline, the rule, a newline. Anything else,
// and a rule that does not read, is no rule.
bool ReadClosingRule(const std::string& bytes, std::size_t at, PosixZone& rules) {
    if (at >= bytes.size() || bytes[at] != '\n') return false;
    std::size_t end = bytes.find('\n', at + 1);
    std::string rule = bytes.substr(at + 1, end == std::string::npos ? end : end - at - 1);
    return !rule.empty() && rule.find('\0') == std::string::npos &&
           ReadPosixZone(rule.c_str(), rules);
}

}  // namespace

bool ReadZoneFile(const std::string& bytes, LocalZone& zone) {
    ZoneHeader h{};
    if (!ReadZoneHeader(bytes, 0, h)) return false;
    std::uint64_t at = HeaderSize;
    std::uint64_t width = 4;
    if (h.version != '\0') {
        // The 64-bit block follows the 32-bit one, which it replaces.
        at += DataSize(h, 4);
        if (!ReadZoneHeader(bytes, at, h)) return false;
        at += HeaderSize;
        width = 8;
    }
    if (bytes.size() - at < DataSize(h, width)) return false;

    LocalZone loaded;
    loaded.fromFile = true;
    for (std::uint64_t i = 0; i < h.timeCount; ++i, at += width) {
        std::int64_t when = BigSigned(bytes, at, width);
        if (!loaded.transitions.empty() && when <= loaded.transitions.back()) return false;
        loaded.transitions.push_back(when);
    }
    for (std::uint64_t i = 0; i < h.timeCount; ++i, ++at) {
        std::uint8_t type = static_cast<std::uint8_t>(bytes[at]);
        if (type >= h.typeCount) return false;
        loaded.transitionType.push_back(type);
    }
    for (std::uint64_t i = 0; i < h.typeCount; ++i, at += 6) {
        std::int32_t offset = static_cast<std::int32_t>(Big32(bytes, at));
        std::uint8_t daylight = static_cast<std::uint8_t>(bytes[at + 4]);
        std::uint8_t abbreviation = static_cast<std::uint8_t>(bytes[at + 5]);
        if (offset == INT32_MIN || daylight > 1 || abbreviation >= h.charCount) return false;
        loaded.types.push_back(ZoneType{offset, daylight == 1});
    }
    at += h.charCount;  // the abbreviations, which no conversion here needs
    for (std::uint64_t i = 0; i < h.leapCount; ++i, at += width + 4) {
        LeapSecond leap{BigSigned(bytes, at, width),
                        static_cast<std::int32_t>(Big32(bytes, at + width))};
        if (!loaded.leaps.empty() && leap.when <= loaded.leaps.back().when) return false;
        loaded.leaps.push_back(leap);
    }
    at += h.standardCount + h.universalCount;  // how transitions were given: not needed here
    if (width == 8) loaded.hasRules = ReadClosingRule(bytes, at, loaded.rules);
    if (!loaded.hasRules) loaded.rules = PosixZone{};
    zone = std::move(loaded);
    return true;
}

bool ReadPosixZone(const char* text, PosixZone& rules) {
    rules = PosixZone{};
    if (ReadWholeRule(text, rules)) return true;
    rules = PosixZone{};
    return false;
}

namespace {

// What a zone says of one host time.
struct ZoneMoment {
    std::int32_t offset = 0;      // seconds east of UTC
    bool daylight = false;        // daylight saving time in force
    std::int64_t correction = 0;  // leap seconds inserted by then
    int leapHit = 0;              // 1 (or more, for a run) at an inserted leap second itself
};

// The offset and daylight saving of a POSIX rule at a host time; false when its year does
// not fit.
bool RuleMoment(const PosixZone& rules, std::int64_t when, ZoneMoment& moment) {
    std::int64_t year = 0;
    if (!UtcYear(when, year)) return false;
    moment.daylight = RuleDaylight(rules, when, year);
    moment.offset = rules.offset[moment.daylight];
    return true;
}

// The leap correction in force at `when`, and how far into a run of inserted seconds it is.
void LeapMoment(const std::vector<LeapSecond>& leaps, std::int64_t when, ZoneMoment& moment) {
    // The last leap second at or before `when`; exactly at an inserted one (or a run of them,
    // a second apart) the minute's seconds run past 59. A record that moves the correction by
    // other than one second (the first of a file cut short at its start, which carries the
    // seconds inserted before) is no inserted second: its wall-clock time repeats, as at a
    // change of offset.
    std::size_t i = static_cast<std::size_t>(
        std::upper_bound(leaps.begin(), leaps.end(), when,
                         [](std::int64_t t, const LeapSecond& leap) { return t < leap.when; }) -
        leaps.begin());
    if (i == 0) return;
    --i;
    moment.correction = leaps[i].correction;
    const std::int64_t before = i == 0 ? 0 : leaps[i - 1].correction;
    if (when != leaps[i].when || leaps[i].correction - before != 1) return;
    moment.leapHit = 1;
    while (i > 0 && leaps[i].when == leaps[i - 1].when + 1 &&
           std::int64_t{leaps[i].correction} == std::int64_t{leaps[i - 1].correction} + 1) {
        ++moment.leapHit;
        --i;
    }
}

// What a zone says of a host time: before the first transition its first type; from the last
// on (or throughout, with none) its closing rule where it has one, else the last type.
bool MomentAt(const LocalZone& zone, std::int64_t when, ZoneMoment& moment) {
    moment = ZoneMoment{};
    if (!zone.fromFile) return RuleMoment(zone.rules, when, moment);
    const std::vector<std::int64_t>& times = zone.transitions;
    if (zone.hasRules && (times.empty() || when >= times.back())) {
        if (!RuleMoment(zone.rules, when, moment)) return false;
    } else {
        const ZoneType* type = &zone.types.front();
        if (!times.empty() && when >= times.front()) {
            std::size_t next = static_cast<std::size_t>(
                std::upper_bound(times.begin(), times.end(), when) - times.begin());
            type = &zone.types[zone.transitionType[next - 1]];
        }
        moment.offset = type->offset;
        moment.daylight = type->daylight;
    }
    LeapMoment(zone.leaps, when, moment);
    return true;
}

// The host times after `lo` and up to `hi` at which what the zone says may change: its
// transitions, its rule's changes where the rule is in force, and its leap seconds.
bool ChangesBetween(const LocalZone& zone, std::int64_t lo, std::int64_t hi,
                    std::vector<std::int64_t>& out) {
    const std::vector<std::int64_t>& times = zone.transitions;
    auto keep = [&](std::int64_t at) {
        if (at > lo && at <= hi) out.push_back(at);
    };
    if (zone.fromFile) {
        for (auto it = std::upper_bound(times.begin(), times.end(), lo);
             it != times.end() && *it <= hi; ++it) {
            out.push_back(*it);
        }
        for (const LeapSecond& leap : zone.leaps) keep(leap.when);
    }
    const bool ruled =
        zone.fromFile ? zone.hasRules && (times.empty() || hi >= times.back()) : true;
    if (ruled && zone.rules.daylight) {
        std::int64_t first = 0, last = 0;
        if (!UtcYear(lo, first) || !UtcYear(hi, last)) return false;
        const std::int64_t from = zone.fromFile && !times.empty() ? times.back() : INT64_MIN;
        ForEachRuleChange(zone.rules, first - 1, last + 1, [&](std::int64_t at, bool) {
            if (at > from) keep(at);
        });
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return true;
}

// True when local fields show the same date and time.
bool SameWallClock(const LocalFields& a, const LocalFields& b) {
    return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour &&
           a.minute == b.minute && a.second == b.second;
}

// True for fields of a real date and time (second 60 allowed, for a leap second).
bool ValidFields(const LocalFields& f) {
    return f.month >= 1 && f.month <= 12 && f.day >= 1 && f.day <= DaysInMonth(f.month, f.year) &&
           f.hour >= 0 && f.hour <= 23 && f.minute >= 0 && f.minute <= 59 && f.second >= 0 &&
           f.second <= 60;
}

}  // namespace

bool ZoneLocalFields(const LocalZone& zone, std::int64_t when, LocalFields& out) {
    ZoneMoment moment;
    if (!MomentAt(zone, when, moment)) return false;
    if (!SplitTime(when, std::int64_t{moment.offset} - moment.correction, out)) return false;
    // An inserted second shows as the 61st of its minute (the 62nd for a second in a row); one
    // a file puts elsewhere in a minute shows as the second before it did, again.
    if (out.second == 59) out.second += moment.leapHit;
    out.daylight = moment.daylight;
    out.offset = moment.offset;
    return true;
}

bool ZoneHostTime(const LocalZone& zone, const LocalFields& fields, std::int64_t& out) {
    if (!ValidFields(fields)) return false;
    // The fields read as UTC, and the stretches of host time around them over which the zone
    // moves the wall clock by one amount (`shift`: its offset less its leap correction). A
    // moment that shows the fields is the fields less one stretch's shift.
    const std::int64_t wall = FieldSeconds(fields);
    const std::int64_t lo = wall - SearchReach, hi = wall + SearchReach;
    std::vector<std::int64_t> starts{lo};
    if (!ChangesBetween(zone, lo, hi, starts)) return false;
    std::vector<std::int64_t> shift(starts.size());
    for (std::size_t i = 0; i < starts.size(); ++i) {
        ZoneMoment moment;
        if (!MomentAt(zone, starts[i], moment)) return false;
        shift[i] = moment.offset - moment.correction;
    }
    // The earliest moment that shows exactly these fields: in an overlap, the instance read
    // with the offset before the change. (An inserted second, second 60, is shown by the
    // moment that would show second 59 of its minute.)
    const std::int64_t shown59 = wall - std::max(0, fields.second - 59);
    bool found = false;
    LocalFields shown{};
    for (std::int64_t s : shift) {
        const std::int64_t t = shown59 - s;
        if ((!found || t < out) && ZoneLocalFields(zone, t, shown) &&
            SameWallClock(shown, fields)) {
            out = t;
            found = true;
        }
    }
    if (found) return true;
    // None: a gap, skipped where a change moved the wall clock forward over the fields, which
    // are then read with the offset in force before it.
    for (std::size_t i = 1; i < starts.size(); ++i) {
        if (shift[i] > shift[i - 1] && wall >= starts[i] + shift[i - 1] &&
            wall < starts[i] + shift[i]) {
            out = wall - shift[i - 1];
            return true;
        }
    }
    // Or second 60 where no leap second is inserted: the next minute's first second.
    for (std::size_t i = 0; i < starts.size(); ++i) {
        const std::int64_t t = wall - shift[i];
        if (t >= starts[i] && (i + 1 == starts.size() || t < starts[i + 1])) {
            out = t;
            return true;
        }
    }
    return false;
}

namespace {

// The zone file of a name (a relative one under the zone directory); false where there is none.
bool ReadNamedZoneFile(const char* name, LocalZone& zone) {
    std::string path = name;
    if (name[0] != '/') {
        const char* dir = std::getenv("TZDIR");
        path = std::string(dir != nullptr && *dir != '\0' ? dir : ZoneDirectory) + "/" + name;
    }
    std::string bytes;
    return ReadSmallFile(path, MaxZoneFileSize + 1, bytes) && bytes.size() <= MaxZoneFileSize &&
           ReadZoneFile(bytes, zone);
}

// The name a TZ value (nullptr: unset) gives the zone by.
const char* ZoneName(const char* tz) {
    const char* name = tz == nullptr ? DefaultZoneFile : tz;
    return *name == ':' ? name + 1 : name;
}

// The zone a TZ value (nullptr: unset) names.
LocalZone LoadZone(const char* tz) {
    const char* name = ZoneName(tz);
    LocalZone zone;
    if (*name == '\0' || ReadNamedZoneFile(name, zone)) return zone;
    if (tz != nullptr) ReadPosixZone(name, zone.rules);  // UTC where it does not read
    return zone;
}

}  // namespace

const LocalZone& CurrentLocalZone() {
    const char* tz = std::getenv("TZ");
    std::string setting = tz != nullptr ? ZoneName(tz) : "\n";
    if (!Zone.loaded || Zone.setting != setting) {
        Zone.zone = LoadZone(tz);
        Zone.setting = std::move(setting);
        Zone.loaded = true;
        Zone.lastKnown = false;
    }
    return Zone.zone;
}

bool HostTimeToLocal(std::time_t when, LocalFields& out) {
    return ZoneLocalFields(CurrentLocalZone(), when, out);
}

bool LocalToHostTime(const LocalFields& fields, std::time_t& out) {
    const LocalZone& zone = CurrentLocalZone();
    const LocalFields& last = Zone.lastFields;
    // The conversion reads the wall clock's fields alone.
    if (Zone.lastKnown && SameWallClock(last, fields)) {
        if (Zone.lastOk) out = Zone.lastWhen;
        return Zone.lastOk;
    }
    std::int64_t when = 0;
    const bool ok = ZoneHostTime(zone, fields, when);
    Zone.lastKnown = true;
    Zone.lastFields = fields;
    Zone.lastOk = ok;
    Zone.lastWhen = static_cast<std::time_t>(when);
    if (ok) out = Zone.lastWhen;
    return ok;
}
