/*
 * Sets the clock's fixed offset and turns a moment into local broken-down time.
 */
#include "service/service_clock.h"

namespace ulvex {

ServiceClock::ServiceClock(std::optional<time_point> start)
{
    // Without a start moment the offset stays zero, so Now() is the real clock.
    if (start)
        offset_ = *start - std::chrono::system_clock::now();
}

} // namespace ulvex

namespace ulvex {

std::tm ServiceClock::ToLocalTime(time_point moment)
{
    const std::time_t t = std::chrono::system_clock::to_time_t(moment);
    std::tm local{};
    localtime_r(&t, &local);
    return local;
}

} // namespace ulvex
