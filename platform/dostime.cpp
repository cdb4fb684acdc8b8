// DOS packed stamps and host times. A stamp carries local wall-clock fields and no zone, so both
// directions go through the C library's local-time conversion (mktime, localtime_r) of the zone
// in force (TZ); the library decides whether daylight saving applies to a given wall-clock time.
// The one state kept is the last stamp converted to a host time, with the TZ it was converted
// under.
#include "platform/dostime.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// The range a packed stamp can carry: years 1980 to 1980 + 127.
constexpr int FirstStampYear = 1980;
constexpr int LastStampYear = 2107;

DosStamp Pack(int year, int month, int day, int hour, int minute, int seconds) {
    return DosStamp{static_cast<std::uint16_t>(((year - FirstStampYear) << 9) | (month << 5) | day),
                    static_cast<std::uint16_t>((hour << 11) | (minute << 5) | (seconds / 2))};
}

bool IsLeapYear(int year) {
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

// The number of days of a month (1..12) in a given year.
int DaysInMonth(int month, int year) {
    constexpr int Days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : Days[month - 1];
}

}  // namespace

DosStampFields UnpackDosStamp(DosStamp stamp) {
    return DosStampFields{FirstStampYear + (stamp.date >> 9),
                          (stamp.date >> 5) & 0x0F,
                          stamp.date & 0x1F,
                          stamp.time >> 11,
                          (stamp.time >> 5) & 0x3F,
                          (stamp.time & 0x1F) * 2};
}

std::string DosStampText(DosStamp stamp) {
    DosStampFields f = UnpackDosStamp(stamp);
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", f.year, f.month, f.day,
                  f.hour, f.minute, f.seconds);
    return text;
}

namespace {

// The last stamp converted, in the zone it was converted in: the members of an archive mostly
// share a few stamps, and the C library looks at the zone's file on every conversion.
struct StampConversion {
    bool valid = false;
    DosStamp stamp{};
    std::string zone;  // TZ as it was, "\n" where it was not set (no TZ value holds a newline)
    std::time_t when = 0;
};

StampConversion LastConversion;

std::string ZoneSetting() {
    const char* tz = std::getenv("TZ");
    return tz == nullptr ? std::string("\n") : std::string(tz);
}

}  // namespace

bool DosStampToHostTime(DosStamp stamp, std::time_t& out) {
    std::string zone = ZoneSetting();
    if (LastConversion.valid && LastConversion.stamp.date == stamp.date &&
        LastConversion.stamp.time == stamp.time && LastConversion.zone == zone) {
        out = LastConversion.when;
        return true;
    }
    DosStampFields f = UnpackDosStamp(stamp);
    if (f.month < 1 || f.month > 12) return false;
    if (f.day < 1 || f.day > DaysInMonth(f.month, f.year)) return false;
    if (f.hour > 23 || f.minute > 59 || f.seconds > 58) return false;
    std::tm local{};
    local.tm_year = f.year - 1900;
    local.tm_mon = f.month - 1;
    local.tm_mday = f.day;
    local.tm_hour = f.hour;
    local.tm_min = f.minute;
    local.tm_sec = f.seconds;
    local.tm_isdst = -1;  // the zone's rule decides
    std::time_t when = std::mktime(&local);
    if (when == static_cast<std::time_t>(-1)) return false;  // no year here makes -1 a real time
    LastConversion = StampConversion{true, stamp, zone, when};
    out = when;
    return true;
}

DosStamp HostTimeToDosStamp(std::time_t when) {
    std::tm local{};
    if (localtime_r(&when, &local) == nullptr) {
        return when < 0 ? Pack(FirstStampYear, 1, 1, 0, 0, 0)
                        : Pack(LastStampYear, 12, 31, 23, 59, 58);
    }
    int year = local.tm_year + 1900;
    if (year < FirstStampYear) return Pack(FirstStampYear, 1, 1, 0, 0, 0);
    if (year > LastStampYear) return Pack(LastStampYear, 12, 31, 23, 59, 58);
    int seconds = local.tm_sec > 59 ? 59 : local.tm_sec;  // a leap second stays in its minute
    return Pack(year, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, seconds);
}
