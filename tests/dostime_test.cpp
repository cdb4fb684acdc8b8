// DOS packed stamps: stamped on a file and read back from the host in a zone with daylight
// saving and in UTC, impossible stamps ignored, the access time left alone, and host times
// packed for the packer with their clamps and rounding.
#include "platform/dostime.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <limits>
#include <string>

#include "platform/dosfile.h"
#include "tests/drive_fixture.h"
#include "tests/support/fresh.h"

namespace {

// Wall-clock fields of a stamp.
struct Wall {
    // Plain numbers with no checks, so a case can also hold a date or time that does not exist.
    int year, month, day, hour, minute, second;
};

// Packs the fields as year since 1980, month and day into 7, 4 and 5 bits, and hour, minute and
// half seconds into 5, 6 and 5. 2021-07-15 12:00:00 gives date (41 << 9) | (7 << 5) | 15 = 21231
// and time 12 << 11 = 24576. Nothing is validated: month 13 or hour 24 still fits its bits and
// reaches the code under test. The year must lie in 1980 to 2107, or it overflows its 7 bits.
DosStamp Stamp(const Wall& w) {
    return DosStamp{static_cast<std::uint16_t>(((w.year - 1980) << 9) | (w.month << 5) | w.day),
                    static_cast<std::uint16_t>((w.hour << 11) | (w.minute << 5) | (w.second / 2))};
}

void UseZone(const char* zone) {
    setenv("TZ", zone, 1);
    // localtime_r need not reread TZ by itself, so the new zone is put into effect here.
    tzset();
}

std::string Show(const Wall& w) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", w.year, w.month, w.day,
                  w.hour, w.minute, w.second);
    return text;
}

// The host file's modification time as local wall-clock fields.
Wall LocalMtime(const std::string& hostPath) {
    struct stat st;
    // The all-zero result shows as 0000-00-00 00:00:00, which equals no stamp in the tests, so a
    // missing file fails the comparison.
    if (stat(hostPath.c_str(), &st) != 0) return Wall{};
    std::tm local{};
    localtime_r(&st.st_mtime, &local);
    return Wall{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                local.tm_hour,        local.tm_min,     local.tm_sec};
}

// Sets a host file's access and modification times.
void SetHostTimes(const std::string& hostPath, std::time_t access, std::time_t modified) {
    struct timespec times[2] = {{access, 0}, {modified, 0}};
    // A failed assertion leaves only this helper; the calling test goes on.
    ASSERT_EQ(utimensat(AT_FDCWD, hostPath.c_str(), times, 0), 0);
}

}  // namespace

FRESH_TEST(DosStamps, ValidStampsReadBackFromTheHost) {
    TempDir root;
    MapDriveC(root.path);
    // The seconds are even, so halving them loses nothing. In Berlin 2021-10-31 02:30 happens
    // twice, an hour apart; either instant reads back as the same wall clock, so the case does not
    // depend on which is chosen.
    const Wall stamps[] = {
        {1980, 1, 1, 0, 0, 0},   {1999, 12, 31, 23, 59, 58}, {2000, 2, 29, 12, 34, 56},
        {2021, 1, 15, 12, 0, 0}, {2021, 7, 15, 12, 0, 0},    {2021, 10, 31, 2, 30, 0},
        {2024, 3, 31, 4, 0, 2},  {2107, 12, 31, 23, 59, 58},
    };
    for (const char* zone : {"UTC", "Europe/Berlin"}) {
        UseZone(zone);
        for (const Wall& w : stamps) {
            SCOPED_TRACE(std::string(zone) + " " + Show(w));
            DosFile file;
            CreateForWrite(file, "C:\\STAMPED.TXT");
            ASSERT_EQ(IoResult(), 0);
            WriteBlock(file, "x", 1);
            // The stamp comes after the write, since writing sets the modification time itself.
            EXPECT_TRUE(SetFileStamp(file, Stamp(w)));
            CloseFile(file);  // closing keeps the stamp
            EXPECT_EQ(Show(LocalMtime(root / "STAMPED.TXT")), Show(w));
            // The same stamp goes through both conversions without a file, and must come back bit
            // for bit.
            std::time_t when = 0;
            ASSERT_TRUE(DosStampToHostTime(Stamp(w), when));
            DosStamp back = HostTimeToDosStamp(when);
            EXPECT_EQ(back.date, Stamp(w).date);
            EXPECT_EQ(back.time, Stamp(w).time);
        }
    }
}

FRESH_TEST(DosStamps, TheZoneDecidesDaylightSaving) {
    struct Case {
        const char* zone;
        Wall wall;
        std::time_t expected;
    };
    // Noon in Berlin is 10:00 UTC in July, so that case is 7200 seconds below the UTC one; in
    // January it is 11:00 UTC.
    const Case cases[] = {
        {"UTC", {1980, 1, 1, 0, 0, 0}, 315532800},
        {"UTC", {2021, 7, 15, 12, 0, 0}, 1626350400},
        {"Europe/Berlin", {2021, 7, 15, 12, 0, 0}, 1626343200},  // summer time, UTC+2
        {"Europe/Berlin", {2021, 1, 15, 12, 0, 0}, 1610708400},  // winter time, UTC+1
    };
    for (const Case& c : cases) {
        UseZone(c.zone);
        std::time_t when = 0;
        ASSERT_TRUE(DosStampToHostTime(Stamp(c.wall), when)) << c.zone << " " << Show(c.wall);
        EXPECT_EQ(when, c.expected) << c.zone << " " << Show(c.wall);
    }
}

FRESH_TEST(DosStamps, ImpossibleStampsAreIgnored) {
    UseZone("Europe/Berlin");
    TempDir root;
    WriteHostFile(root / "OLD.TXT", "x");
    MapDriveC(root.path);
    // An instant in 2001 that matches none of the stamps below, so a changed file would show.
    const std::time_t before = 1000000000;
    SetHostTimes(root / "OLD.TXT", before, before);
    const Wall impossible[] = {
        {2000, 0, 10, 12, 0, 0},   // month 0
        {2000, 13, 10, 12, 0, 0},  // month 13
        {2000, 1, 0, 12, 0, 0},    // day 0
        {2000, 4, 31, 12, 0, 0},   // 31 April
        {2021, 2, 29, 12, 0, 0},   // not a leap year
        {2100, 2, 29, 12, 0, 0},   // a century that is no leap year
        {2000, 2, 30, 12, 0, 0},   // 30 February
        {2000, 1, 10, 24, 0, 0},   // hour 24
        {2000, 1, 10, 12, 60, 0},  // minute 60
        {2000, 1, 10, 12, 0, 60},  // seconds / 2 = 30
    };
    // Library time conversion such as mktime would carry 31 April over to 1 May; here such a stamp
    // must be refused, not normalised.
    for (const Wall& w : impossible) {
        SCOPED_TRACE(Show(w));
        std::time_t when = 42;
        EXPECT_FALSE(DosStampToHostTime(Stamp(w), when));
        DosFile file;
        OpenForRead(file, "C:\\OLD.TXT");
        ASSERT_EQ(IoResult(), 0);
        EXPECT_FALSE(SetFileStamp(file, Stamp(w)));
        CloseFile(file);
        struct stat st;
        ASSERT_EQ(stat((root / "OLD.TXT").c_str(), &st), 0);
        EXPECT_EQ(st.st_mtime, before);
    }
    // A file that was never opened refuses even a valid stamp.
    DosFile closed;
    EXPECT_FALSE(SetFileStamp(closed, Stamp({2000, 1, 1, 0, 0, 0})));
}

FRESH_TEST(DosStamps, StampingLeavesTheAccessTime) {
    UseZone("UTC");
    TempDir root;
    WriteHostFile(root / "F.TXT", "x");
    MapDriveC(root.path);
    // Both times start out equal and the file is never read, so only the stamping could move the
    // access time.
    SetHostTimes(root / "F.TXT", 1000000000, 1000000000);
    DosFile file;
    OpenForRead(file, "C:\\F.TXT");
    ASSERT_EQ(IoResult(), 0);
    EXPECT_TRUE(SetFileStamp(file, Stamp({2021, 7, 15, 12, 0, 0})));
    CloseFile(file);
    struct stat st;
    ASSERT_EQ(stat((root / "F.TXT").c_str(), &st), 0);
    EXPECT_EQ(st.st_atime, 1000000000);
    EXPECT_EQ(st.st_mtime, 1626350400);
}

FRESH_TEST(DosStamps, HostTimesPackWithClampsAndRounding) {
    struct Case {
        const char* zone;
        std::time_t when;
        Wall expected;
    };
    // The clamps go by local time: 315529200 is still 1979 in UTC but already 1980 in Berlin, so
    // it packs unclamped. Second 59 is stored as 29 and means 58. With a 64-bit time_t the two
    // extreme values have years too large for the int in std::tm, so they cannot be broken into
    // fields and must still give the nearest end of the range.
    const Case cases[] = {
        {"UTC", 0, {1980, 1, 1, 0, 0, 0}},             // before 1980
        {"UTC", 315532799, {1980, 1, 1, 0, 0, 0}},     // the last second of 1979
        {"UTC", 1626350401, {2021, 7, 15, 12, 0, 0}},  // odd seconds round down
        {"UTC", 1626350459, {2021, 7, 15, 12, 0, 58}},
        {"Europe/Berlin", 1626343200, {2021, 7, 15, 12, 0, 0}},
        {"Europe/Berlin", 315529200, {1980, 1, 1, 0, 0, 0}},  // midnight in Berlin
        {"UTC", 4354819200, {2107, 12, 31, 23, 59, 58}},      // 2108 and later
        {"UTC", std::numeric_limits<std::time_t>::max(), {2107, 12, 31, 23, 59, 58}},
        {"UTC", std::numeric_limits<std::time_t>::min(), {1980, 1, 1, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        UseZone(c.zone);
        DosStamp stamp = HostTimeToDosStamp(c.when);
        // Both sides are compared in packed form, the expected fields going through the same
        // halving of seconds.
        EXPECT_EQ(stamp.date, Stamp(c.expected).date) << c.zone << " " << c.when;
        EXPECT_EQ(stamp.time, Stamp(c.expected).time) << c.zone << " " << c.when;
    }
}
