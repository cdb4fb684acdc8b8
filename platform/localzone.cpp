// The local time zone, read from TZ as the C library reads it and converted as it converts.
//
// State: the zone loaded for the last TZ value seen (the name it gave, without a leading ':', kept
// to notice a change; "\n" stands for an unset TZ, which no value holds), and the offset in seconds
// between the last host time found for local fields and those fields read as UTC, from which the
// next search starts. Times are seconds since 1970-01-01 00:00:00 UTC in 64 bits, days are days
// since that date, offsets seconds east of UTC.
//
// How TZ is read: unset, the file /etc/localtime; empty, the file "Universal"; a leading ':' is
// dropped; the value is then tried as a zone file (a relative name under $TZDIR, or
// /usr/share/zoneinfo where TZDIR is unset or empty) and, where there is no such file, as a
// POSIX rule. Anything that fails is UTC.
#include "platform/localzone.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/smallfile.h"

namespace {

constexpr const char* DefaultZoneFile = "/etc/localtime";
constexpr const char* ZoneDirectory = "/usr/share/zoneinfo";
constexpr const char* EmptyZoneName = "Universal";
constexpr const char* DefaultRulesFile = "posixrules";
// Zone files are a few kilobytes; a larger file is not taken for one.
constexpr std::size_t MaxZoneFileSize = 1 << 22;

constexpr std::int64_t SecondsPerDay = 86400;
constexpr std::int32_t DefaultChangeTime = 2 * 3600;  // a change without "/time" is at 2:00
constexpr std::size_t HeaderSize = 44;                // a TZif header
constexpr std::uint64_t NegativeCount = std::uint64_t{1} << 31;

// The module's state: the zone in force and what the next conversions start from.
struct ZoneState {
    bool loaded = false;
    std::string setting;  // the name TZ gave when `zone` was loaded ("\n": unset)
    LocalZone zone;
    std::int32_t guess = 0;  // offset the last local-to-host search ended on
    // A rule without changes takes those of "posixrules", moved from the file's daylight offset,
    // which the C library takes to be the daylight offset of the rule they were last moved for
    // (0 before any), and loads again at every local-to-host conversion.
    bool defaultRules = false;      // `zone` is "posixrules" moved for TZ's rule
    std::int32_t movedFrom = 0;     // the daylight offset `zone` was moved from
    std::int32_t lastDaylight = 0;  // the daylight offset of the rule last moved for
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

// A year the C library's broken-down time holds (tm_year = year - 1900 fits an int).
bool YearFits(std::int64_t year) {
    return year >= std::int64_t{INT32_MIN} + 1900 && year <= std::int64_t{INT32_MAX} + 1900;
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

bool IsSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Digits as an unsigned number, the largest one where they overflow it.
std::uint64_t ReadDigits(const char*& p) {
    std::uint64_t value = 0;
    bool overflow = false;
    for (; IsDigit(*p); ++p) {
        unsigned digit = static_cast<unsigned>(*p - '0');
        if (value > (UINT64_MAX - digit) / 10) overflow = true;
        value = value * 10 + digit;
    }
    return overflow ? UINT64_MAX : value;
}

// One unsigned short number as the C library's scanners read one: blanks skipped, a sign taken
// (a minus wraps the value round), digits required; the value is cut to 16 bits.
bool ReadShort(const char*& p, unsigned& value) {
    const char* q = p;
    while (IsSpace(*q)) ++q;
    bool negative = *q == '-';
    if (*q == '+' || *q == '-') ++q;
    if (!IsDigit(*q)) return false;
    std::uint64_t number = ReadDigits(q);
    if (negative && number != UINT64_MAX) number = 0 - number;
    value = static_cast<unsigned>(number & 0xFFFF);
    p = q;
    return true;
}

// "hh[:mm[:ss]]" as far as it goes; false when not even the hours are there. Fields that are
// not there keep the values given.
bool ReadClock(const char*& p, unsigned& hours, unsigned& minutes, unsigned& seconds) {
    if (!ReadShort(p, hours)) return false;
    for (unsigned* field : {&minutes, &seconds}) {
        if (*p != ':') break;
        const char* q = p + 1;
        if (!ReadShort(q, *field)) break;
        p = q;
    }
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

// The offset after a zone name, "[+-]hh[:mm[:ss]]" west of UTC (hours up to 24, minutes and
// seconds up to 59 counted). A daylight time without one is an hour ahead of standard time.
bool ReadOffset(const char*& p, int which, PosixZone& rules) {
    if (which == 0 && *p != '+' && *p != '-' && !IsDigit(*p)) return false;
    std::int32_t sign = *p == '-' ? 1 : -1;
    if (*p == '+' || *p == '-') ++p;
    unsigned hours = 0, minutes = 0, seconds = 0;
    if (ReadClock(p, hours, minutes, seconds)) {
        rules.offset[which] =
            sign * static_cast<std::int32_t>(std::min(seconds, 59u) + std::min(minutes, 59u) * 60 +
                                             std::min(hours, 24u) * 3600);
    } else if (which == 0) {
        rules.offset[0] = 0;
        return false;
    } else {
        rules.offset[1] = rules.offset[0] + 3600;
    }
    return true;
}

// The US changes, taken where a rule leaves one out: the second Sunday of March and the first
// Sunday of November.
ZoneChange UsChange(bool begins) {
    return ZoneChange{ChangeDay::MonthWeekDay, 0, begins ? 3 : 11, begins ? 2 : 1,
                      DefaultChangeTime};
}

// One change, ",date[/time]"; the fields read so far stay in `change` when it does not parse.
bool ReadChange(const char*& p, ZoneChange& change, bool begins) {
    if (*p == ',') ++p;
    if (*p == 'J' || IsDigit(*p)) {
        bool julian = *p == 'J';
        change.kind = julian ? ChangeDay::JulianDay : ChangeDay::DayOfYear;
        if (julian && !IsDigit(*++p)) return false;
        std::uint64_t day = ReadDigits(p);
        if (day > 365 || (julian && day == 0)) return false;
        change.day = static_cast<int>(day);
    } else if (*p == 'M') {
        change.kind = ChangeDay::MonthWeekDay;
        const char* q = p + 1;
        unsigned value = 0;
        if (!ReadShort(q, value)) return false;
        change.month = static_cast<int>(value);
        if (*q++ != '.' || !ReadShort(q, value)) return false;
        change.week = static_cast<int>(value);
        if (*q++ != '.' || !ReadShort(q, value)) return false;
        change.day = static_cast<int>(value);
        if (change.month < 1 || change.month > 12 || change.week < 1 || change.week > 5 ||
            change.day > 6) {
            return false;
        }
        p = q;
    } else if (*p == '\0') {
        change = UsChange(begins);
    } else {
        return false;
    }
    if (*p != '\0' && *p != '/' && *p != ',') return false;
    if (*p != '/') {
        change.time = DefaultChangeTime;
        return true;
    }
    if (*++p == '\0') return false;
    bool negative = *p == '-';
    p += negative;
    unsigned hours = 2, minutes = 0, seconds = 0;
    ReadClock(p, hours, minutes, seconds);
    std::int32_t time = static_cast<std::int32_t>(hours * 3600 + minutes * 60 + seconds);
    change.time = negative ? -time : time;
    return true;
}

// The host time of a change in a UTC year, the change's local time taken at `offset`. (Years up
// to 1970 count their days from 1970-01-01, as the C library counts them.)
std::int64_t ChangeTime(const ZoneChange& change, std::int32_t offset, std::int64_t year) {
    std::int64_t yearStart = year > 1970 ? DaysFromCivil(year, 1, 1) : 0;
    std::int64_t days = yearStart;
    switch (change.kind) {
        case ChangeDay::JulianDay:
            days += change.day - 1 + (change.day >= 60 && IsLeapYear(year));
            break;
        case ChangeDay::DayOfYear:
            days += change.day;
            break;
        case ChangeDay::MonthWeekDay: {
            // Only a rule that failed to parse holds a month out of range; it is kept in one.
            int month = std::clamp(change.month, 1, 12);
            days += DaysFromCivil(year, month, 1) - DaysFromCivil(year, 1, 1);
            int day = change.day - Weekday(DaysFromCivil(year, month, 1));
            if (day < 0) day += 7;
            for (int week = 1; week < change.week && day + 7 < DaysInMonth(month, year); ++week) {
                day += 7;
            }
            days += day;
            break;
        }
    }
    return days * SecondsPerDay - offset + change.time;
}

// The offset of a POSIX rule at a host time, the changes taken in the time's UTC year.
std::int32_t RuleOffset(const PosixZone& rules, std::int64_t when, std::int64_t year,
                        bool& daylight) {
    std::int64_t begins = ChangeTime(rules.change[0], rules.offset[0], year);
    std::int64_t ends = ChangeTime(rules.change[1], rules.offset[1], year);
    daylight = begins > ends ? (when < ends || when >= begins) : (when >= begins && when < ends);
    return rules.offset[daylight];
}

// ---------------------------------------------------------------------------------------------
// Zone files (TZif).

// The counts of a TZif header, each sign-extended from its 32 bits as the C library reads it.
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

// A header count at `at`, sign-extended from its 32 bits.
std::uint64_t HeaderCount(const std::string& bytes, std::size_t at) {
    return static_cast<std::uint64_t>(std::int64_t{static_cast<std::int32_t>(Big32(bytes, at))});
}

// The header at `at`; false where it is cut, is not a TZif header, or gives more indicators
// than types.
bool ReadZoneHeader(const std::string& bytes, std::uint64_t at, ZoneHeader& header) {
    if (at > bytes.size() || bytes.size() - at < HeaderSize) return false;
    if (bytes.compare(at, 4, "TZif") != 0) return false;
    header = ZoneHeader{bytes[at + 4],
                        HeaderCount(bytes, at + 20),
                        HeaderCount(bytes, at + 24),
                        HeaderCount(bytes, at + 28),
                        HeaderCount(bytes, at + 32),
                        HeaderCount(bytes, at + 36),
                        HeaderCount(bytes, at + 40)};
    return header.standardCount <= header.typeCount && header.universalCount <= header.typeCount;
}

}  // namespace

bool ReadZoneFile(const std::string& bytes, LocalZone& zone) {
    ZoneHeader h{};
    if (!ReadZoneHeader(bytes, 0, h)) return false;
    std::uint64_t at = 0;
    std::size_t width = 4;
    if (h.version != '\0') {
        // The 64-bit block follows the 32-bit one, whose size the counts give (in the unsigned
        // arithmetic the C library uses, so that a negative count may point back into the file).
        std::uint64_t skip = h.timeCount * 5 + h.typeCount * 6 + h.charCount + h.leapCount * 8 +
                             h.standardCount + h.universalCount;
        at = HeaderSize + skip;
        if (static_cast<std::int64_t>(at) < 0 || !ReadZoneHeader(bytes, at, h)) return false;
        width = 8;
    }
    at += HeaderSize;
    for (std::uint64_t count :
         {h.universalCount, h.standardCount, h.leapCount, h.timeCount, h.typeCount, h.charCount}) {
        if (count >= NegativeCount) return false;
    }
    // Without a type the C library reads past its table of types; here the file is refused.
    if (h.typeCount == 0) return false;
    std::uint64_t rest = bytes.size() - at;
    std::uint64_t needed = h.timeCount * (width + 1) + h.typeCount * 6 + h.charCount +
                           h.leapCount * (width + 4) + h.standardCount + h.universalCount;
    if (rest < needed) return false;
    // Past the data of a 64-bit block comes its rule: a newline, the rule, and one byte more
    // (the closing newline, which is dropped unread); without at least two bytes it is refused.
    std::uint64_t ruleLength = 0;
    if (width == 8) {
        ruleLength = rest - needed;
        if (ruleLength < 2) return false;
        ruleLength -= 1;
    }

    LocalZone loaded;
    loaded.fromFile = true;
    for (std::uint64_t i = 0; i < h.timeCount; ++i, at += width) {
        loaded.transitions.push_back(BigSigned(bytes, at, width));
    }
    for (std::uint64_t i = 0; i < h.timeCount; ++i, ++at) {
        std::uint8_t type = static_cast<std::uint8_t>(bytes[at]);
        if (type >= h.typeCount) return false;
        loaded.transitionType.push_back(type);
    }
    for (std::uint64_t i = 0; i < h.typeCount; ++i, at += 6) {
        std::uint8_t daylight = static_cast<std::uint8_t>(bytes[at + 4]);
        std::uint8_t abbreviation = static_cast<std::uint8_t>(bytes[at + 5]);
        if (daylight > 1 || abbreviation > h.charCount) return false;
        loaded.types.push_back(
            ZoneType{static_cast<std::int32_t>(Big32(bytes, at)), daylight == 1, false, false});
    }
    at += h.charCount;  // the abbreviations, which no conversion here needs
    for (std::uint64_t i = 0; i < h.leapCount; ++i, at += width + 4) {
        loaded.leaps.push_back(LeapSecond{BigSigned(bytes, at, width),
                                          static_cast<std::int32_t>(Big32(bytes, at + width))});
    }
    for (std::uint64_t i = 0; i < h.standardCount; ++i) loaded.types[i].standard = bytes[at++] != 0;
    for (std::uint64_t i = 0; i < h.universalCount; ++i)
        loaded.types[i].universal = bytes[at++] != 0;
    if (ruleLength > 0 && bytes[at] == '\n') {
        std::string rule = bytes.substr(at + 1, ruleLength - 1);
        rule.resize(std::strlen(rule.c_str()));  // the rule ends at a NUL byte, if it holds one
        if (!rule.empty()) {
            // A closing rule with a daylight time but no changes keeps the US changes (the C
            // library would load "posixrules" over the zone it is converting in).
            loaded.hasRules = true;
            ReadPosixZone(rule.c_str(), loaded.rules);
        }
    }
    zone = std::move(loaded);
    return true;
}

bool ReadPosixZone(const char* text, PosixZone& rules) {
    rules = PosixZone{};
    const char* p = text;
    if (!ReadZoneName(p) || !ReadOffset(p, 0, rules)) return false;
    if (*p == '\0') {
        rules.offset[1] = rules.offset[0];
        return false;
    }
    if (ReadZoneName(p)) {
        ReadOffset(p, 1, rules);
        if (*p == '\0' || (p[0] == ',' && p[1] == '\0')) {
            rules.change[0] = UsChange(true);
            rules.change[1] = UsChange(false);
            return true;
        }
    }
    if (ReadChange(p, rules.change[0], true)) ReadChange(p, rules.change[1], false);
    return false;
}

bool AdoptDefaultRules(LocalZone& zone, const PosixZone& rules, std::int32_t fileDaylight) {
    if (zone.types.size() < 2) return false;
    // A transition given in local time moves by the difference between the rule's offset and
    // the file's: for standard time the file's is that of its last transition to standard time,
    // for daylight time the one given. A transition given in UTC stays.
    std::int32_t fileStandard = 0;
    for (std::size_t i = zone.transitions.size(); i-- > 0;) {
        const ZoneType& type = zone.types[zone.transitionType[i]];
        if (!type.daylight) {
            fileStandard = type.offset;
            break;
        }
    }
    bool daylight = false;
    for (std::size_t i = 0; i < zone.transitions.size(); ++i) {
        const ZoneType type = zone.types[zone.transitionType[i]];
        zone.transitionType[i] = type.daylight ? 1 : 0;
        std::int64_t shift = 0;
        if (type.universal) {
            shift = 0;
        } else if (daylight && !type.standard) {
            shift = std::int64_t{rules.offset[1]} - fileDaylight;
        } else {
            shift = std::int64_t{rules.offset[0]} - fileStandard;
        }
        zone.transitions[i] = static_cast<std::int64_t>(
            static_cast<std::uint64_t>(zone.transitions[i]) + static_cast<std::uint64_t>(shift));
        daylight = type.daylight;
    }
    zone.types.resize(2);
    zone.types[0].offset = rules.offset[0];
    zone.types[0].daylight = false;
    zone.types[1].offset = rules.offset[1];
    zone.types[1].daylight = true;
    return true;
}

bool ZoneLocalFields(const LocalZone& zone, std::int64_t when, LocalFields& out) {
    bool daylight = false;
    std::int32_t offset = 0;
    std::int64_t correction = 0;
    int leapHit = 0;
    std::int64_t year = 0;
    if (!zone.fromFile) {
        if (!UtcYear(when, year)) return false;
        offset = RuleOffset(zone.rules, when, year, daylight);
    } else {
        const std::vector<std::int64_t>& times = zone.transitions;
        const ZoneType* type = nullptr;
        if (times.empty() || when < times.front()) {
            // Before the first transition: the first standard type, or the first type.
            auto standard = std::find_if(zone.types.begin(), zone.types.end(),
                                         [](const ZoneType& t) { return !t.daylight; });
            type = standard != zone.types.end() ? &*standard : &zone.types.front();
        } else if (when >= times.back()) {
            if (zone.hasRules && UtcYear(when, year)) {
                offset = RuleOffset(zone.rules, when, year, daylight);
            } else {
                type = &zone.types[zone.transitionType.back()];
            }
        } else {
            std::size_t next = static_cast<std::size_t>(
                std::upper_bound(times.begin(), times.end(), when) - times.begin());
            type = &zone.types[zone.transitionType[next - 1]];
        }
        if (type != nullptr) {
            offset = type->offset;
            daylight = type->daylight;
        }
        // The last leap second at or before `when`; exactly at an inserted one (or a run of
        // them, a second apart) the minute's seconds run past 59.
        std::size_t i = zone.leaps.size();
        while (i > 0 && when < zone.leaps[i - 1].when) --i;
        if (i > 0) {
            --i;
            const std::vector<LeapSecond>& leaps = zone.leaps;
            correction = leaps[i].correction;
            if (when == leaps[i].when && (i == 0 ? leaps[i].correction > 0
                                                 : leaps[i].correction > leaps[i - 1].correction)) {
                leapHit = 1;
                while (i > 0 && leaps[i - 1].when != INT64_MAX &&
                       leaps[i].when == leaps[i - 1].when + 1 &&
                       std::int64_t{leaps[i].correction} ==
                           std::int64_t{leaps[i - 1].correction} + 1) {
                    ++leapHit;
                    --i;
                }
            }
        }
    }
    if (!SplitTime(when, std::int64_t{offset} - correction, out)) return false;
    out.second += leapHit;
    out.daylight = daylight;
    out.offset = offset;
    return true;
}

bool ZoneHostTime(const LocalZone& zone, const LocalFields& fields, std::int32_t& guess,
                  std::int64_t& out) {
    // The search of the C library's mktime: start from the fields read as UTC moved by the last
    // offset found, then move by what the local fields of each probe miss by. Where the probes
    // swing between two times (a gap, where the wall-clock time does not exist) it takes the
    // second of them, unless that is a standard time reached from a daylight time.
    int second = std::clamp(fields.second, 0, 59);
    LocalFields wanted = fields;
    wanted.second = second;
    const std::int64_t target = FieldSeconds(wanted);
    std::int64_t negativeGuess = guess == INT32_MIN ? guess : -std::int64_t{guess};
    std::int64_t t = target - negativeGuess;
    std::int64_t before = t, beforeThat = t;  // the probes one and two back
    bool wasDaylight = false;
    LocalFields probe{};
    for (int probes = 6;;) {
        if (!ZoneLocalFields(zone, t, probe)) return false;
        std::int64_t miss = target - FieldSeconds(probe);
        if (miss == 0) break;
        if (t == beforeThat && t != before && (probe.daylight || !wasDaylight)) break;
        if (--probes == 0) return false;
        beforeThat = before;
        before = t;
        if (__builtin_add_overflow(t, miss, &t)) return false;
        wasDaylight = probe.daylight;
    }
    guess = static_cast<std::int32_t>(static_cast<std::uint64_t>(t) -
                                      static_cast<std::uint64_t>(target));
    if (fields.second != probe.second) {
        // A requested second out of 0..59, or a match on an inserted leap second.
        std::int64_t adjust = (second == 0 && probe.second == 60) ? 1 : 0;
        adjust += fields.second - second;
        if (__builtin_add_overflow(t, adjust, &t) || !ZoneLocalFields(zone, t, probe)) return false;
    }
    out = t;
    return true;
}

namespace {

// The zone file of a name (a relative one under the zone directory); false where there is none.
bool ReadNamedZoneFile(const char* name, LocalZone& zone) {
    if (*name == '\0') return false;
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
    const char* name = tz == nullptr ? DefaultZoneFile : *tz == '\0' ? EmptyZoneName : tz;
    return *name == ':' ? name + 1 : name;
}

// The zone a TZ value (nullptr: unset) names.
LocalZone LoadZone(const char* tz) {
    const char* name = ZoneName(tz);
    LocalZone zone;
    if (ReadNamedZoneFile(name, zone)) return zone;
    if (tz == nullptr || *name == '\0' || std::strcmp(name, DefaultZoneFile) == 0) return zone;
    if (ReadPosixZone(name, zone.rules)) {
        LocalZone defaults;
        if (ReadNamedZoneFile(DefaultRulesFile, defaults) &&
            AdoptDefaultRules(defaults, zone.rules, Zone.lastDaylight)) {
            Zone.defaultRules = true;
            Zone.movedFrom = Zone.lastDaylight;
            Zone.lastDaylight = zone.rules.offset[1];
            return defaults;
        }
    }
    return zone;
}

// Loads the zone TZ names into the module's state.
void LoadCurrentZone(const char* tz, std::string setting) {
    Zone.defaultRules = false;
    Zone.zone = LoadZone(tz);
    Zone.setting = std::move(setting);
    Zone.loaded = true;
}

}  // namespace

const LocalZone& CurrentLocalZone() {
    const char* tz = std::getenv("TZ");
    std::string setting = tz != nullptr ? ZoneName(tz) : "\n";
    if (!Zone.loaded || Zone.setting != setting) LoadCurrentZone(tz, std::move(setting));
    return Zone.zone;
}

bool HostTimeToLocal(std::time_t when, LocalFields& out) {
    return ZoneLocalFields(CurrentLocalZone(), when, out);
}

bool LocalToHostTime(const LocalFields& fields, std::time_t& out) {
    CurrentLocalZone();
    if (Zone.defaultRules && Zone.movedFrom != Zone.lastDaylight) {
        LoadCurrentZone(std::getenv("TZ"), Zone.setting);  // moved again, as the C library does
    }
    std::int64_t when = 0;
    if (!ZoneHostTime(Zone.zone, fields, Zone.guess, when)) return false;
    out = static_cast<std::time_t>(when);
    return true;
}
