/*
 * Makes file contents and sets or reads file times for the archive tests.
 */
#include "support/engine_files.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <stdexcept>

namespace ulvex::test {

std::string noiseBytes(size_t size, std::uint32_t seed)
{
    std::string out(size, '\0');
    std::uint64_t x = 0x9E3779B97F4A7C15ull ^ seed;
    for (char& c : out) {
        // Xorshift steps with a seed-dependent start give the same bytes for the same seed, and
        // the top byte of each state becomes one output byte.
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        c = static_cast<char>(x >> 56);
    }
    return out;
}

std::string textBytes(size_t size)
{
    static const std::string words = "the quick brown fox jumps over the lazy dog while backups run at night\r\n";
    std::string out;
    out.reserve(size);
    while (out.size() < size)
        out += words;
    // The last repeat of the phrase is cut to the exact size; a size of 0 gives an empty string.
    out.resize(size);
    return out;
}

void setModificationTime(const std::string& path, std::time_t when)
{
    struct timespec times[2];
    times[0].tv_sec = when;
    times[0].tv_nsec = 0;
    times[1] = times[0];
    if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0)
        throw std::runtime_error("cannot set the time of " + path);
}

std::time_t localStamp(int year, int month, int day, int hour, int minute, int second)
{
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    // Odd seconds round down to the 2-second boundary, e.g. 59 becomes 58.
    tm.tm_sec = second - second % 2;
    // -1 lets mktime decide whether daylight saving applies on that date.
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

std::time_t modificationTime(const std::string& path)
{
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0)
        return -1;
    return st.st_mtim.tv_sec;
}

} // namespace ulvex::test
