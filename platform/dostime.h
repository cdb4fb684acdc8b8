// DOS packed dates and times and the host's clock. A packed stamp is local wall-clock time with
// no zone: the date in the upper 16 bits (year - 1980 in bits 15-9, month in 8-5, day in 4-0)
// and the time in the lower 16 (hour in 15-11, minute in 10-5, seconds / 2 in 4-0).
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

struct DosStamp {
    std::uint16_t date;
    std::uint16_t time;
};

// The fields of a packed stamp, unpacked as stored (not checked).
struct DosStampFields {
    int year;     // full year, 1980..2107
    int month;    // as stored: 1..12 when valid
    int day;      // as stored: 1..31 when valid
    int hour;     // as stored: 0..23 when valid
    int minute;   // as stored: 0..59 when valid
    int seconds;  // seconds / 2 as stored, times 2
};

DosStampFields UnpackDosStamp(DosStamp stamp);
// The stamp as "YYYY-MM-DD HH:MM:SS", its fields as stored.
std::string DosStampText(DosStamp stamp);
// The host time of a packed stamp, in the local zone with its daylight-saving rule (as the C
// library's mktime decides it); false for an impossible date or time (month 0, 31 April,
// hour 24, ...).
bool DosStampToHostTime(DosStamp stamp, std::time_t& out);
// The packed stamp of a host time, in local time: before 1980 becomes 1980-01-01 00:00:00,
// after 2107 becomes 2107-12-31 23:59:58, odd seconds round down.
DosStamp HostTimeToDosStamp(std::time_t when);
