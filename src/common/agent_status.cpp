/*
 * Packs a TAgentStatus into the fixed 155-byte record field by field at the header's offsets, and
 * reads it back the same way. Integers are stored little-endian, and each text is a length byte
 * followed by its characters. A request is the same record with only the command set. Encoding
 * starts from an all-zero array, so text padding and the reserved byte stay zero. The two date
 * functions convert between a system clock moment and a local-time day count from 1899-12-30,
 * using a pair of civil-date day-count routines.
 */
#include "common/agent_status.h"

#include "platform/little_endian.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>

namespace ulvex {

namespace {

namespace off = agent_status_offset;

void putInt32(AgentStatusBytes& out, std::size_t at, std::int32_t value)
{
    storeLittleEndian32(out.data() + at, value);
}
void putInt64(AgentStatusBytes& out, std::size_t at, std::int64_t value)
{
    storeLittleEndian64(out.data() + at, value);
}
// The double is stored as its raw 64-bit pattern, copied with memcpy rather than cast so the value
// is not converted; getDouble reverses the same steps.
void putDouble(AgentStatusBytes& out, std::size_t at, double value)
{
    std::uint64_t u = 0;
    static_assert(sizeof u == sizeof value);
    std::memcpy(&u, &value, sizeof u);
    putInt64(out, at, static_cast<std::int64_t>(u));
}

// The field takes maxLength + 1 bytes: the job name uses bytes 2 to 106, which is why the job
// number starts at 107. A 110-character name is stored as length 104 followed by its first 104
// characters.
void putShortString(AgentStatusBytes& out, std::size_t at, std::size_t maxLength,
                    const std::string& text)
{
    const std::size_t length = std::min(text.size(), maxLength);
    out[at] = static_cast<std::uint8_t>(length);
    std::memcpy(out.data() + at + 1, text.data(), length);
}

std::int32_t getInt32(std::span<const std::uint8_t, kAgentStatusSize> in, std::size_t at)
{
    return loadLittleEndian32(in.data() + at);
}
std::int64_t getInt64(std::span<const std::uint8_t, kAgentStatusSize> in, std::size_t at)
{
    return loadLittleEndian64(in.data() + at);
}
double getDouble(std::span<const std::uint8_t, kAgentStatusSize> in, std::size_t at)
{
    const auto u = static_cast<std::uint64_t>(getInt64(in, at));
    double value = 0;
    std::memcpy(&value, &u, sizeof value);
    return value;
}

// Clamping the stored length to maxLength keeps a damaged length byte from reading into the next
// field; a length byte of 200 in the version field yields 7 characters.
std::string getShortString(std::span<const std::uint8_t, kAgentStatusSize> in, std::size_t at,
                           std::size_t maxLength)
{
    const std::size_t length = std::min<std::size_t>(in[at], maxLength);
    return std::string(reinterpret_cast<const char*>(in.data() + at + 1), length);
}

// Days from 1970-01-01 to the given civil date (proleptic Gregorian).
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d)
{
    // Moving January and February into the previous year puts the leap day at the end of a year,
    // and the year is split into 400-year eras of 146097 days; y - 399 makes negative years round
    // down. Trace for 1970-01-01: y 1969, era 4, yoe 369, doy 306, doe 135080, and 584388 + 135080
    // - 719468 = 0.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// Reverses daysFromCivil: adding 719468 undoes its final offset. Months are counted from March, so
// mp 10 and 11 become January and February of the following year, which is why the year gains one
// when month <= 2.
void civilFromDays(std::int64_t z, int& year, unsigned& month, unsigned& day)
{
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = doy - (153 * mp + 2) / 5 + 1;
    month = mp < 10 ? mp + 3 : mp - 9;
    year = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (month <= 2));
}

// 1899-12-30 counted from 1970-01-01.
constexpr std::int64_t kDateTimeEpochDays = -25569;

} // namespace

AgentStatusBytes EncodeAgentStatus(const TAgentStatus& s)
{
    AgentStatusBytes out{};
    out[off::kBusy] = s.busy ? 1 : 0;
    out[off::kDiskRun] = s.diskRun ? 1 : 0;
    putShortString(out, off::kJobName, kAgentStatusJobNameMax, s.jobName);
    putInt32(out, off::kJobNumber, s.jobNumber);
    putInt32(out, off::kConfiguredJobs, s.configuredJobs);
    putInt32(out, off::kActiveJobs, s.activeJobs);
    out[off::kIncremental] = s.incremental ? 1 : 0;
    putInt32(out, off::kFiles, s.files);
    putInt64(out, off::kBytes, s.bytes);
    putDouble(out, off::kStartTime, s.startTime);
    out[off::kFtpRun] = s.ftpRun ? 1 : 0;
    out[off::kImmediateRun] = s.immediateRun ? 1 : 0;
    putInt32(out, off::kCommand, s.command);
    putShortString(out, off::kVersion, kAgentStatusVersionMax, s.version);
    return out;
}

TAgentStatus DecodeAgentStatus(std::span<const std::uint8_t, kAgentStatusSize> in)
{
    TAgentStatus s;
    s.busy = in[off::kBusy] != 0;
    s.diskRun = in[off::kDiskRun] != 0;
    s.jobName = getShortString(in, off::kJobName, kAgentStatusJobNameMax);
    s.jobNumber = getInt32(in, off::kJobNumber);
    s.configuredJobs = getInt32(in, off::kConfiguredJobs);
    s.activeJobs = getInt32(in, off::kActiveJobs);
    s.incremental = in[off::kIncremental] != 0;
    s.files = getInt32(in, off::kFiles);
    s.bytes = getInt64(in, off::kBytes);
    s.startTime = getDouble(in, off::kStartTime);
    s.ftpRun = in[off::kFtpRun] != 0;
    s.immediateRun = in[off::kImmediateRun] != 0;
    s.command = getInt32(in, off::kCommand);
    s.version = getShortString(in, off::kVersion, kAgentStatusVersionMax);
    return s;
}

AgentStatusBytes EncodeAgentRequest(std::int32_t command)
{
    AgentStatusBytes out{};
    putInt32(out, off::kCommand, command);
    return out;
}

double ToDateTimeValue(std::chrono::system_clock::time_point moment)
{
    using namespace std::chrono;
    // Only the whole seconds go through localtime_r for the calendar fields; the sub-second rest
    // is added back to the seconds of the day. Noon local time on 1970-01-01 gives 0 + 25569 days
    // and 43200 seconds, so the result is 25569.5.
    const auto whole = floor<seconds>(moment);
    const double fraction = duration<double>(moment - whole).count();
    const std::time_t t = system_clock::to_time_t(whole);
    std::tm local{};
    localtime_r(&t, &local);
    const std::int64_t days =
        daysFromCivil(local.tm_year + 1900, static_cast<unsigned>(local.tm_mon + 1),
                      static_cast<unsigned>(local.tm_mday)) - kDateTimeEpochDays;
    const double secondsOfDay =
        local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec + fraction;
    return static_cast<double>(days) + secondsOfDay / 86400.0;
}

std::chrono::system_clock::time_point FromDateTimeValue(double value)
{
    using namespace std::chrono;
    // floor rather than truncation keeps the fraction non-negative for values before the epoch, so
    // it always reads as a time of day.
    const double dayPart = std::floor(value);
    const double secondsOfDay = (value - dayPart) * 86400.0;
    int year = 0;
    unsigned month = 0;
    unsigned day = 0;
    civilFromDays(static_cast<std::int64_t>(dayPart) + kDateTimeEpochDays, year, month, day);
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = static_cast<int>(month) - 1;
    local.tm_mday = static_cast<int>(day);
    local.tm_isdst = -1;
    const double wholeSeconds = std::floor(secondsOfDay);
    // Only tm_sec carries the time of day, with hour and minute left at zero, and mktime
    // normalises it. For example, 25569.75 gives the day 1970-01-01 and tm_sec 64800, read as
    // 18:00 local. A tm_isdst of -1 lets mktime decide daylight saving itself.
    local.tm_sec = static_cast<int>(wholeSeconds);
    const std::time_t t = std::mktime(&local);
    // std::tm holds only whole seconds, so the part below one second is converted to the clock's
    // tick and added after mktime.
    const auto rest = duration_cast<system_clock::duration>(
        duration<double>(secondsOfDay - wholeSeconds));
    return system_clock::from_time_t(t) + rest;
}

} // namespace ulvex
