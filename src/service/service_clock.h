#pragma once

#include <chrono>
#include <ctime>
#include <optional>

namespace ulvex {

// The service's idea of "now": the real clock, or, when a start moment is
// given, a clock that begins there when the object is made and runs on in
// real time. Every time the service shows, names files after or compares with
// a schedule comes from here.
class ServiceClock {
public:
    using time_point = std::chrono::system_clock::time_point;

    ServiceClock() = default;
    explicit ServiceClock(std::optional<time_point> start);

    time_point Now() const { return std::chrono::system_clock::now() + offset_; }
    // Now() as broken-down local time.
    std::tm LocalNow() const { return ToLocalTime(Now()); }

    static std::tm ToLocalTime(time_point moment);

private:
    std::chrono::system_clock::duration offset_{0};
};

} // namespace ulvex
