#pragma once

#include <chrono>
#include <thread>

namespace ulvex::test {

// Checks `done()` every `interval` until it holds or `limit` has passed.
// Returns whether it held; it is checked once more at the end, so a
// condition that became true just then still counts.
template <typename Predicate>
bool WaitUntil(Predicate done, std::chrono::milliseconds limit = std::chrono::seconds(30),
               std::chrono::milliseconds interval = std::chrono::milliseconds(20))
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return done();
        std::this_thread::sleep_for(interval);
    }
    return true;
}

} // namespace ulvex::test
