/*
 * Tests conversion between time_t and the packed DOS date-time, read in the process's local time
 * zone. The value holds years since 1980 in the top seven bits, then month, day, hour and minute,
 * and the seconds halved in the low five bits. Times out of range clamp to the first or last value
 * the layout can hold. Month 0 is rejected. Local times that a clock change skipped or repeated
 * map to a defined point. Also sets and reads a file's last write time in this layout.
 */
#include "platform/dos_time.h"

#include "support/engine_files.h"
#include "support/temp_dir.h"

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace ulvex {
namespace {

// localStamp gives local times on 2-second boundaries.
using test::localStamp;

TEST(DosTime, PacksLocalTimeIntoTheDosLayout)
{
    // For 2024-05-17 13:45:31: year 2024-1980=44, month 5, day 17, hour 13, minute 45, and 31/2=15
    // for the seconds.
    const DosDateTime expected = (44 << 25) | (5 << 21) | (17 << 16) | (13 << 11) | (45 << 5) | 15;
    // The odd second is lost in the halving, so reading back gives :30.
    EXPECT_EQ(toDosDateTime(localStamp(2024, 5, 17, 13, 45, 30) + 1), expected); // odd second halved
    std::time_t back = 0;
    ASSERT_TRUE(fromDosDateTime(expected, back));
    EXPECT_EQ(back, localStamp(2024, 5, 17, 13, 45, 30));
}

TEST(DosTime, ClampsToTheRangeOfTheLayout)
{
    // 1975 is before 1980 and clamps to 1980-01-01 00:00:00. That is year field 0, month 1, day 1.
    EXPECT_EQ(toDosDateTime(localStamp(1975, 6, 1, 12, 0, 0)), (1 << 21) | (1 << 16));
    // 2120 is past 1980+127=2107 and clamps to the last value, 2107-12-31 23:59:58.
    EXPECT_EQ(toDosDateTime(localStamp(2120, 1, 1, 0, 0, 0)),
              static_cast<DosDateTime>((127u << 25) | (12u << 21) | (31u << 16) | (23u << 11) | (59u << 5) | 29u));
    std::time_t ignored = 0;
    EXPECT_FALSE(fromDosDateTime(0, ignored)); // month 0 is no date
}

// Sets the process's time zone for one scope and puts the old one back.
class TimeZoneGuard {
public:
    // tzset makes the C library's local-time conversions use the new TZ at once.
    explicit TimeZoneGuard(const char* zone)
    {
        // An unset TZ is remembered as empty, so the destructor unsets it rather than setting an
        // empty zone.
        if (const char* old = std::getenv("TZ"))
            old_ = old;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~TimeZoneGuard()
    {
        if (old_)
            ::setenv("TZ", old_->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }
    // Copies are deleted because two guards would restore TZ twice.
    TimeZoneGuard(const TimeZoneGuard&) = delete;
    TimeZoneGuard& operator=(const TimeZoneGuard&) = delete;

private:
    std::optional<std::string> old_;
};

// Builds a packed value with the seconds field left at 0.
DosDateTime dosValue(int year, int month, int day, int hour, int minute)
{
    return static_cast<DosDateTime>((static_cast<std::uint32_t>(year - 1980) << 25) | (month << 21) | (day << 16) |
                                    (hour << 11) | (minute << 5));
}

// timegm reads the fields as UTC whatever TZ is, so the expected values do not depend on the zone
// under test.
std::time_t utc(int year, int month, int day, int hour, int minute)
{
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    return timegm(&tm);
}

TEST(DosTime, LocalTimesAroundClockChangesGiveTheirPointInTime)
{
    struct Case {
        const char* zone;
        int year, month, day, hour, minute;
        std::time_t expected;
        // Where a time is not repeated, this is 0, which no case's result equals.
        std::time_t alternative; // a time shown twice may give either point
        bool skipped = false;    // the clock jumped over this time
    };
    // Berlin is UTC+1 in winter and UTC+2 in summer. On March 31, 02:30 was skipped and is read at
    // UTC+1, giving 01:30 UTC. On October 27, 02:30 happened twice and may give 00:30 or 01:30
    // UTC.
    const Case cases[] = {
        {"Europe/Berlin", 2024, 1, 15, 12, 0, utc(2024, 1, 15, 11, 0), 0},
        {"Europe/Berlin", 2024, 7, 1, 12, 0, utc(2024, 7, 1, 10, 0), 0},
        {"Europe/Berlin", 2024, 3, 31, 1, 58, utc(2024, 3, 31, 0, 58), 0},
        {"Europe/Berlin", 2024, 3, 31, 2, 30, utc(2024, 3, 31, 1, 30), 0, true}, // read as winter time
        {"Europe/Berlin", 2024, 3, 31, 3, 0, utc(2024, 3, 31, 1, 0), 0},
        {"Europe/Berlin", 2024, 10, 27, 1, 58, utc(2024, 10, 26, 23, 58), 0},
        {"Europe/Berlin", 2024, 10, 27, 2, 30, utc(2024, 10, 27, 0, 30), utc(2024, 10, 27, 1, 30)},
        {"Europe/Berlin", 2024, 10, 27, 3, 0, utc(2024, 10, 27, 2, 0), 0},
        {"America/New_York", 2024, 3, 10, 2, 30, utc(2024, 3, 10, 7, 30), 0, true}, // read as winter time
        {"America/New_York", 2024, 3, 10, 3, 0, utc(2024, 3, 10, 7, 0), 0},
        {"America/New_York", 2024, 11, 3, 1, 30, utc(2024, 11, 3, 5, 30), utc(2024, 11, 3, 6, 30)},
        {"America/New_York", 2024, 12, 31, 23, 58, utc(2025, 1, 1, 4, 58), 0},
        {"Australia/Lord_Howe", 2024, 10, 6, 2, 15, utc(2024, 10, 5, 15, 45), 0, true}, // a half-hour jump
        {"Australia/Lord_Howe", 2024, 1, 10, 12, 0, utc(2024, 1, 10, 1, 0), 0},
    };
    for (const Case& c : cases) {
        // Without the zone file, TZ would not name a real zone; GTEST_SKIP ends the whole test at
        // the first missing zone.
        if (!std::filesystem::exists(std::string("/usr/share/zoneinfo/") + c.zone))
            GTEST_SKIP() << "no zone data for " << c.zone;
        TimeZoneGuard zone(c.zone);
        // Whole minutes only, so :00 seconds round-trip exactly.
        const DosDateTime value = dosValue(c.year, c.month, c.day, c.hour, c.minute);
        std::time_t seconds = 0;
        ASSERT_TRUE(fromDosDateTime(value, seconds)) << c.zone << " " << c.month << "-" << c.day;
        const std::string where = std::string(c.zone) + " " + std::to_string(c.month) + "-" + std::to_string(c.day) +
                                  " " + std::to_string(c.hour) + ":" + std::to_string(c.minute);
        EXPECT_TRUE(seconds == c.expected || seconds == c.alternative) << where << " gave " << seconds;
        // Back to the same local time, unless the clock skipped it.
        EXPECT_TRUE(c.skipped || toDosDateTime(seconds) == value) << where;
    }
}

TEST(DosTime, SetsAndReadsTheLastWriteTimeOfAFile)
{
    test::TempDir dir;
    const std::string path = dir.write("a.txt", "x").string();
    // An even second is used so that the stored value reads back equal.
    const DosDateTime stamp = toDosDateTime(localStamp(2019, 12, 31, 23, 59, 58));
    const int fd = ::open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(setFileDosDateTime(fd, stamp));
    EXPECT_EQ(fileDosDateTime(fd), stamp);
    ::close(fd);
    EXPECT_EQ(fileDosDateTime(path), stamp);
    // A missing file gives -1 rather than a date.
    EXPECT_EQ(fileDosDateTime(dir.str() + "/missing"), -1);
}

} // namespace
} // namespace ulvex
