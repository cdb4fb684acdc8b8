// DOS packed stamps and host times. A stamp carries local wall-clock fields and no zone, so both
// directions go through the local zone in force (TZ, platform/localzone), which decides whether
// daylight saving applies to a given wall-clock time. No state of its own.
#include "platform/dostime.h"

#include <cstdio>
#include <string>

#include "platform/localzone.h"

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

bool DosStampToHostTime(DosStamp stamp, std::time_t& out) {
    DosStampFields f = UnpackDosStamp(stamp);
    if (f.month < 1 || f.month > 12) return false;
    if (f.day < 1 || f.day > DaysInMonth(f.month, f.year)) return false;
    if (f.hour > 23 || f.minute > 59 || f.seconds > 58) return false;
    LocalFields local{f.year, f.month, f.day, f.hour, f.minute, f.seconds, false, 0};
    return LocalToHostTime(local, out);  // the zone's rule decides on daylight saving
}

DosStamp HostTimeToDosStamp(std::time_t when) {
    LocalFields local{};
    if (!HostTimeToLocal(when, local)) {
        return when < 0 ? Pack(FirstStampYear, 1, 1, 0, 0, 0)
                        : Pack(LastStampYear, 12, 31, 23, 59, 58);
    }
    if (local.year < FirstStampYear) return Pack(FirstStampYear, 1, 1, 0, 0, 0);
    if (local.year > LastStampYear) return Pack(LastStampYear, 12, 31, 23, 59, 58);
    int seconds = local.second > 59 ? 59 : local.second;  // a leap second stays in its minute
    return Pack(local.year, local.month, local.day, local.hour, local.minute, seconds);
}
