// The local time zone: the rules that turn a host time (seconds since 1970-01-01 00:00:00 UTC,
// leap seconds counted where the zone's file counts them) into local wall-clock fields and back,
// read from TZ the way the C library reads it, and converting exactly as its localtime_r and
// mktime (with tm_isdst = -1) do.
//
// A LocalZone holds either a zone file's rules (transition times in host seconds, each with the
// local time type in force from it on; the types' offsets in seconds east of UTC; the leap
// seconds; and the file's closing POSIX rule for the times after its last transition) or one
// POSIX rule on its own. Offsets are seconds east of UTC throughout, rule times seconds after
// local midnight.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

// Local wall-clock fields of one moment, and what the zone said about it.
struct LocalFields {
    int year;             // full year
    int month;            // 1..12
    int day;              // 1..31
    int hour;             // 0..23
    int minute;           // 0..59
    int second;           // 0..60 (60 only at a leap second of a zone that counts them)
    bool daylight;        // daylight saving time was in force
    std::int32_t offset;  // seconds east of UTC in force
};

// The day one of a POSIX rule's two yearly changes falls on.
enum class ChangeDay : std::uint8_t {
    DayOfYear,     // "n": day 0..365 of the year, 29 February counted
    JulianDay,     // "Jn": day 1..365, 29 February never counted
    MonthWeekDay,  // "Mm.w.d": weekday d of week w (5 = the last) of month m
};

// One yearly change of a POSIX rule. A field stays as far as the rule's text was read: a rule
// that does not parse keeps what was read before the fault, and the C library converts with it.
struct ZoneChange {
    ChangeDay kind = ChangeDay::DayOfYear;
    int day = 0;            // the day of the year or, for MonthWeekDay, the weekday (0 = Sunday)
    int month = 0;          // MonthWeekDay: 1..12
    int week = 0;           // MonthWeekDay: 1..5
    std::int32_t time = 0;  // seconds after local midnight; may be negative or past 24 hours
};

// A POSIX zone rule ("CET-1CEST,M3.5.0,M10.5.0/3"): standard time, and daylight saving time
// between the two changes (which wrap the year's end where the first falls after the second).
struct PosixZone {
    std::int32_t offset[2] = {0, 0};  // seconds east of UTC: [0] standard, [1] daylight time
    ZoneChange change[2];             // [0] daylight time begins, [1] it ends
};

// A local time type of a zone file.
struct ZoneType {
    std::int32_t offset;  // seconds east of UTC
    bool daylight;        // a daylight saving time
    bool standard;        // its transitions were given in standard time (the file's indicator)
    bool universal;       // its transitions were given in UTC (the file's indicator)
};

// A leap second record of a zone file: from `when` on, `correction` seconds have been inserted.
struct LeapSecond {
    std::int64_t when;
    std::int32_t correction;
};

// A loaded zone. Without a file it is `rules` alone (UTC when everything is zero).
struct LocalZone {
    bool fromFile = false;
    std::vector<std::int64_t> transitions;     // host times, ascending
    std::vector<std::uint8_t> transitionType;  // the type in force from each transition on
    std::vector<ZoneType> types;
    std::vector<LeapSecond> leaps;  // ascending
    bool hasRules = false;          // a file: its closing rule is in `rules`
    PosixZone rules;                // the zone's POSIX rule, or a file's closing rule
};

// Reads the bytes of a zone file (TZif, versions 1 to 4) into `zone`; false for bytes the C
// library refuses, which leaves `zone` as it was.
bool ReadZoneFile(const std::string& bytes, LocalZone& zone);
// Reads a POSIX zone rule into `rules` as far as it parses (a rule that does not parse at all
// is UTC). True when it names a daylight time but no changes: the rules of the zone file
// "posixrules" then apply where there is one, and the US changes (M3.2.0 and M11.1.0, at 2:00),
// filled in here, where there is none.
bool ReadPosixZone(const char* text, PosixZone& rules);
// Moves the rules of a zone file read for a POSIX rule without changes onto that rule's two
// offsets (what the C library does with "posixrules"): transitions given in local time move by
// the difference between the rule's offsets and the file's, the file's daylight offset taken
// as `fileDaylight`. False when the file has under two types.
bool AdoptDefaultRules(LocalZone& zone, const PosixZone& rules, std::int32_t fileDaylight);

// The local fields of a host time in `zone`; false when the year does not fit an int.
bool ZoneLocalFields(const LocalZone& zone, std::int64_t when, LocalFields& out);
// The host time of local fields (a valid date; daylight saving decided by the zone) in `zone`,
// found the way the C library's mktime finds it: by probing from the offset of the previous
// conversion (`guess`, seconds, updated), which decides which of two equal wall-clock times of
// an overlap is taken. False where the probes find none.
bool ZoneHostTime(const LocalZone& zone, const LocalFields& fields, std::int32_t& guess,
                  std::int64_t& out);

// The zone TZ names now, loaded at the first call after TZ changed.
const LocalZone& CurrentLocalZone();
// The local fields of a host time in the zone in force (localtime_r); false when the year does
// not fit an int.
bool HostTimeToLocal(std::time_t when, LocalFields& out);
// The host time of local fields in the zone in force (mktime with tm_isdst = -1); false where
// there is none.
bool LocalToHostTime(const LocalFields& fields, std::time_t& out);
