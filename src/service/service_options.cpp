/*
 * Reads the service's start-up values from the environment, keeping each default when a variable
 * is unset, empty, not a whole decimal number or out of its range, and parses the clock start text
 * into a local time.
 */
#include "service/service_options.h"

#include "backup/smtp_mailer.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace ulvex {

namespace {

std::optional<long> numberFromEnvironment(const char* name, long low, long high)
{
    const char* text = std::getenv(name);
    if (!text || !*text)
        return std::nullopt;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    // Nothing may follow the digits, e.g. "2000ms" keeps the default cycle, and so does "5", which
    // is below its low bound of 10.
    if (*end != '\0' || value < low || value > high)
        return std::nullopt;
    return value;
}

} // namespace

std::optional<std::chrono::system_clock::time_point> ParseLocalTime(const std::string& text)
{
    std::tm local{};
    int seconds = 0;
    const int read = std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%d", &local.tm_year, &local.tm_mon,
                                 &local.tm_mday, &local.tm_hour, &local.tm_min, &seconds);
    // Year through minutes must be read; a text without seconds gives seconds 0.
    if (read < 5)
        return std::nullopt;
    local.tm_year -= 1900;
    local.tm_mon -= 1;
    local.tm_sec = seconds;
    // tm_isdst of -1 lets mktime decide whether daylight saving applies; mktime also normalises
    // out-of-range fields, so a month of 13 rolls into the next year.
    local.tm_isdst = -1;
    const std::time_t t = std::mktime(&local);
    if (t == static_cast<std::time_t>(-1))
        return std::nullopt;
    return std::chrono::system_clock::from_time_t(t);
}

ServiceOptions ReadServiceOptions()
{
    ServiceOptions options;
    if (auto port = numberFromEnvironment("ULVEXBACKUP_STATUS_PORT", 1, 65535))
        options.statusPort = static_cast<std::uint16_t>(*port);
    options.smtpPort = SmtpPortSetting();
    if (auto ms = numberFromEnvironment("ULVEXBACKUP_SERVICE_CYCLE_MS", 10, 60000))
        options.cycle = std::chrono::milliseconds(*ms);
    if (auto counts = numberFromEnvironment("ULVEXBACKUP_MAIL_RETRY_COUNTS", 1, 1000000))
        options.mailRetryCounts = static_cast<int>(*counts);
    if (const char* start = std::getenv("ULVEXBACKUP_CLOCK_START"); start && *start)
        options.clockStart = ParseLocalTime(start);
    if (auto ms = numberFromEnvironment("ULVEXBACKUP_STATUS_IDLE_MS", 10, 600000))
        options.statusIdleTimeout = std::chrono::milliseconds(*ms);
    if (auto ms = numberFromEnvironment("ULVEXBACKUP_STATUS_RECORD_MS", 10, 600000))
        options.statusRecordTimeout = std::chrono::milliseconds(*ms);
    // Any value other than "normal", an empty one included, keeps the idle class.
    if (const char* priority = std::getenv("ULVEXBACKUP_SERVICE_PRIORITY"))
        options.idlePriority = std::string(priority) != "normal";
    return options;
}

} // namespace ulvex
