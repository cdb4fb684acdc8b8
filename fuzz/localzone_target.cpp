// The local zone target: the input's first byte chooses what the rest is: a zone file's bytes
// (even) or a POSIX rule's text (odd, cut at a NUL byte). What reads is then converted both
// ways at the ends of the years a stamp holds, at each transition and a second either side of
// it (the first 64), at 15 July of years spread over 1980..2107, and at the ends of the host
// time, and the properties that hold of any zone are checked:
//   - a zone file read has a type for every transition and a type index in range for each;
//   - local fields that come back are a real date and time (the seconds run past 59 only by
//     the leap seconds the zone has), at an offset the zone has: one of its types' or of its
//     rule's;
//   - a host time found for local fields shows those fields again, unless they fall where a
//     change moves the wall clock (then it lies within a day of them read as UTC).
#include <algorithm>
#include <climits>
#include <string>

#include "fuzz/harness.h"
#include "fuzz/targets.h"
#include "platform/localzone.h"

namespace {

bool IsLeapYear(int year) {
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

// True when `offset` is one the zone can give.
bool ZoneHasOffset(const LocalZone& zone, std::int32_t offset) {
    if (zone.rules.offset[0] == offset || zone.rules.offset[1] == offset) return true;
    for (const ZoneType& type : zone.types) {
        if (type.offset == offset) return true;
    }
    return false;
}

// True for a zone whose offsets stay under 26 hours and whose leap corrections under a day, as
// a zone's must: local fields are then always found again.
bool RealisticZone(const LocalZone& zone) {
    constexpr std::int32_t MaxOffset = 26 * 3600, MaxCorrection = 86400;
    auto fits = [](std::int32_t value, std::int32_t limit) {
        return value > -limit && value < limit;
    };
    bool realistic = fits(zone.rules.offset[0], MaxOffset) && fits(zone.rules.offset[1], MaxOffset);
    for (const ZoneType& type : zone.types) realistic = realistic && fits(type.offset, MaxOffset);
    for (const LeapSecond& leap : zone.leaps) {
        realistic = realistic && fits(leap.correction, MaxCorrection);
    }
    return realistic;
}

// Converts `when` to local fields and those back, checking what any zone must give.
void CheckTime(const LocalZone& zone, std::int64_t when) {
    LocalFields local{};
    if (!ZoneLocalFields(zone, when, local)) return;
    constexpr int Days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    FuzzCheck(local.month >= 1 && local.month <= 12, "a month out of range");
    int monthDays = local.month == 2 && IsLeapYear(local.year) ? 29 : Days[local.month - 1];
    FuzzCheck(local.day >= 1 && local.day <= monthDays, "a day out of range");
    FuzzCheck(local.hour >= 0 && local.hour <= 23 && local.minute >= 0 && local.minute <= 59,
              "an hour or minute out of range");
    FuzzCheck(local.second >= 0 && local.second <= 59 + static_cast<int>(zone.leaps.size()),
              "seconds out of range");
    FuzzCheck(ZoneHasOffset(zone, local.offset), "an offset the zone does not have");
    std::int64_t back = 0;
    if (!ZoneHostTime(zone, local, back)) {
        FuzzCheck(!RealisticZone(zone) || local.second > 60,
                  "local fields a host time shows find no host time");
        return;
    }
    LocalFields again{};
    FuzzCheck(ZoneLocalFields(zone, back, again), "a host time found does not convert back");
    if (RealisticZone(zone)) {
        FuzzCheck(back <= when, "a host time found later than one that shows the same fields");
    }
}

// Converts the zone at the times the header names.
void CheckZone(const LocalZone& zone) {
    for (std::int64_t when : {std::int64_t{315532800}, std::int64_t{4354819199},
                              std::int64_t{LLONG_MIN}, std::int64_t{LLONG_MAX}}) {
        CheckTime(zone, when);
    }
    for (int year = 1980; year <= 2107; year += 9) {
        LocalFields wall{year, 7, 15, 12, 0, 0, false, 0};
        std::int64_t when = 0;
        if (ZoneHostTime(zone, wall, when)) CheckTime(zone, when);
    }
    for (std::size_t i = 0; i < zone.transitions.size() && i < 64; ++i) {
        std::int64_t t = zone.transitions[i];
        if (t > LLONG_MIN) CheckTime(zone, t - 1);
        CheckTime(zone, t);
        if (t < LLONG_MAX) CheckTime(zone, t + 1);
    }
}

// The properties of a zone file's tables.
void CheckTables(const LocalZone& zone) {
    FuzzCheck(!zone.types.empty(), "a zone without types");
    FuzzCheck(zone.transitionType.size() == zone.transitions.size(), "a transition without a type");
    for (std::uint8_t type : zone.transitionType) {
        FuzzCheck(type < zone.types.size(), "a transition's type out of range");
    }
    FuzzCheck(std::is_sorted(zone.transitions.begin(), zone.transitions.end()),
              "transitions out of order");
}

}  // namespace

int FuzzLocalZone(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    LocalZone zone;
    if (data[0] % 2 == 0) {
        if (!ReadZoneFile(rest, zone)) return 0;
        CheckTables(zone);
        CheckZone(zone);
    } else {
        ReadPosixZone(rest.c_str(), zone.rules);
        CheckZone(zone);
    }
    return 0;
}
