#include "service/service_clock.h"

namespace ulvex {

ServiceClock::ServiceClock(std::optional<time_point> start)
{
    if (start)
        offset_ = *start - std::chrono::system_clock::now();
}

} // namespace ulvex
