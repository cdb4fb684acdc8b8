// The local time zone: the rules that turn a host time (seconds since 1970-01-01 00:00:00 UTC,
// leap seconds counted where the zone's file counts them) into local wall-clock fields and back,
// read from TZ: a zone file (TZif, versions 1 to 4) or a POSIX rule.
//
// A LocalZone holds either a zone file's rules (transition times in host seconds, each with the
// local time type in force from it on; the types' offsets in seconds east of UTC; the leap
// seconds; and the file's closing POSIX rule for the times from its last transition on) or one
// POSIX rule on its own. Offsets are seconds east of UTC throughout, rule times seconds after
// local midnight.
//
// Local fields to a host time is a function of the zone alone: a wall-clock time that a change
// of offset skips (a gap) or shows twice (an overlap) is read with the offset in force before
// the change, so a gap's time lands that far past the change and an overlap's is its earlier
// instance.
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

// One yearly change of a POSIX rule, at a local time of the offset in force before it.
struct ZoneChange {
    ChangeDay kind = ChangeDay::DayOfYear;
    int day = 0;            // the day of the year or, for MonthWeekDay, the weekday (0 = Sunday)
    int month = 0;          // MonthWeekDay: 1..12
    int week = 0;           // MonthWeekDay: 1..5
    std::int32_t time = 0;  // seconds after local midnight, -167 to 167 hours
};

// A POSIX zone rule ("CET-1CEST,M3.5.0,M10.5.0/3"): standard time, and, where it names one,
// daylight saving time between the two changes (which wrap the year's end where the first
// falls after the second).
struct PosixZone {
    bool daylight = false;            // it names a daylight saving time
    std::int32_t offset[2] = {0, 0};  // seconds east of UTC: [0] standard, [1] daylight time
    ZoneChange change[2];             // [0] daylight time begins, [1] it ends
};

// A local time type of a zone file.
struct ZoneType {
    std::int32_t offset;  // seconds east of UTC
    bool daylight;        // a daylight saving time
};

// A leap second record of a zone file: from `when` on, `correction` seconds have been inserted.
struct LeapSecond {
    std::int64_t when;
    std::int32_t correction;
};

// A loaded zone. Without a file it is `rules` alone (UTC when everything is zero).
struct LocalZone {
    bool fromFile = false;
    std::vector<std::int64_t> transitions;     // host times, strictly ascending
    std::vector<std::uint8_t> transitionType;  // the type in force from each transition on
    std::vector<ZoneType> types;               // at least one for a file
    std::vector<LeapSecond> leaps;             // strictly ascending
    bool hasRules = false;                     // a file: its closing rule is in `rules`
    PosixZone rules;                           // the zone's POSIX rule, or a file's closing rule
};

// Reads the bytes of a zone file (TZif, versions 1 to 4) into `zone`; false for bytes that are
// no sound zone file, which leaves `zone` as it was. A closing rule that does not read is left
// out (the last transition's type then holds on).
bool ReadZoneFile(const std::string& bytes, LocalZone& zone);
// Reads a POSIX zone rule, the whole text, into `rules`; false (and `rules` UTC) when it does
// not read. A daylight time named without its changes takes the US ones: the second Sunday of
// March and the first of November, at 2:00.
bool ReadPosixZone(const char* text, PosixZone& rules);

// The local fields of a host time in `zone`; false when the year does not fit an int.
bool ZoneLocalFields(const LocalZone& zone, std::int64_t when, LocalFields& out);
// The host time of local fields (a valid date and time; daylight saving decided by the zone)
// in `zone`: the one moment that shows them or, in a gap or an overlap, the fields read with
// the offset in force before the change. False for fields out of range.
bool ZoneHostTime(const LocalZone& zone, const LocalFields& fields, std::int64_t& out);

// The zone TZ names now, loaded at the first call after TZ changed.
const LocalZone& CurrentLocalZone();
// The local fields of a host time in the zone in force; false when the year does not fit an
// int.
bool HostTimeToLocal(std::time_t when, LocalFields& out);
// The host time of local fields in the zone in force (see ZoneHostTime); false where there is
// none.
bool LocalToHostTime(const LocalFields& fields, std::time_t& out);
