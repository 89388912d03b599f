#include "platform/dos_time.h"

#include <algorithm>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>

namespace ulvex {

namespace {

constexpr DosDateTime pack(int year, int month, int day, int hour, int minute, int second)
{
    const std::uint32_t v = (static_cast<std::uint32_t>(year - 1980) << 25) |
                            (static_cast<std::uint32_t>(month) << 21) |
                            (static_cast<std::uint32_t>(day) << 16) |
                            (static_cast<std::uint32_t>(hour) << 11) |
                            (static_cast<std::uint32_t>(minute) << 5) |
                            static_cast<std::uint32_t>(second / 2);
    return static_cast<DosDateTime>(v);
}

// The local zone's offset from UTC in effect at `t`, in seconds.
std::optional<long> offsetAt(std::time_t t)
{
    std::tm tm{};
    if (!localtime_r(&t, &tm))
        return std::nullopt;
    return tm.tm_gmtoff;
}

// The point in time a local wall-clock time stands for, the wall-clock time
// given as seconds counted as if it were UTC. Found with localtime_r rather
// than mktime: glibc's mktime looks at the zone file again on every call,
// a system call per restored file. A time shown twice (clocks set back)
// gives one of its two points; a time skipped (clocks set forward) is read
// with the offset in effect before the skip, as mktime reads it.
std::optional<std::time_t> instantOfWallClock(std::time_t wall)
{
    const auto first = offsetAt(wall);
    if (!first)
        return std::nullopt;
    const std::time_t guess = wall - *first;
    const auto second = offsetAt(guess);
    if (!second)
        return std::nullopt;
    if (*second == *first)
        return guess;
    const std::time_t other = wall - *second;
    const auto third = offsetAt(other);
    if (!third)
        return std::nullopt;
    if (*third == *second)
        return other;
    const auto before = offsetAt(wall - std::max(*first, *second));
    if (!before)
        return std::nullopt;
    return wall - *before;
}

} // namespace

DosDateTime toDosDateTime(std::time_t seconds)
{
    std::tm tm{};
    if (!localtime_r(&seconds, &tm) || tm.tm_year + 1900 < 1980)
        return pack(1980, 1, 1, 0, 0, 0);
    if (tm.tm_year + 1900 > 2107)
        return pack(2107, 12, 31, 23, 59, 58);
    return pack(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
}

bool fromDosDateTime(DosDateTime value, std::time_t& seconds)
{
    const auto v = static_cast<std::uint32_t>(value);
    const int month = static_cast<int>((v >> 21) & 0x0F);
    const int day = static_cast<int>((v >> 16) & 0x1F);
    if (month < 1 || month > 12 || day < 1)
        return false;
    std::tm tm{};
    tm.tm_year = static_cast<int>(v >> 25) + 80;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = static_cast<int>((v >> 11) & 0x1F);
    tm.tm_min = static_cast<int>((v >> 5) & 0x3F);
    tm.tm_sec = static_cast<int>(v & 0x1F) * 2;
    const std::time_t wall = timegm(&tm);
    if (wall == static_cast<std::time_t>(-1))
        return false;
    const auto instant = instantOfWallClock(wall);
    if (!instant)
        return false;
    seconds = *instant;
    return true;
}

DosDateTime fileDosDateTime(const std::string& path)
{
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0)
        return -1;
    return toDosDateTime(st.st_mtim.tv_sec);
}

DosDateTime fileDosDateTime(int fd)
{
    struct stat st{};
    if (::fstat(fd, &st) != 0)
        return -1;
    return toDosDateTime(st.st_mtim.tv_sec);
}

bool setFileDosDateTime(int fd, DosDateTime value)
{
    std::time_t seconds = 0;
    if (!fromDosDateTime(value, seconds))
        return false;
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = seconds;
    times[1].tv_nsec = 0;
    return ::futimens(fd, times) == 0;
}

} // namespace ulvex
