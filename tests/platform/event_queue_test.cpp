/*
 * Tests a queue that any thread may post callables to, while only runPending runs them, on the
 * thread that calls it. Each poster's order is kept. Callables posted during a run wait for the
 * next run. An exception stops a run and leaves the rest queued. waitForWork and runUntil give
 * false when their time runs out.
 */
#include "platform/event_queue.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <vector>

namespace ulvex {
namespace {

using namespace std::chrono_literals;

TEST(EventQueue, RunsCallablesInOrderOnTheOwningThreadOnly)
{
    TEventQueue queue;
    std::vector<int> order;
    std::vector<std::thread::id> ranOn;
    std::vector<std::thread> posters;
    // Four threads post 100 callables each, 400 in all, before anything runs.
    for (int t = 0; t < 4; ++t) {
        posters.emplace_back([&, t] {
            for (int i = 0; i < 100; ++i)
                queue.post([&, t, i] {
                    // The value encodes poster t and index i as t*1000+i, so value/1000 and
                    // value%1000 recover them below.
                    order.push_back(t * 1000 + i);
                    ranOn.push_back(std::this_thread::get_id());
                });
        });
    }
    for (auto& poster : posters)
        poster.join();
    EXPECT_TRUE(order.empty()); // posting never runs anything

    // The count returned is the number of callables run.
    EXPECT_EQ(queue.runPending(), 400u);
    ASSERT_EQ(order.size(), 400u);
    for (auto id : ranOn)
        EXPECT_EQ(id, std::this_thread::get_id());
    // Each poster's callables keep their order.
    std::vector<int> last(4, -1);
    for (int value : order) {
        EXPECT_GT(value % 1000, last[value / 1000]);
        last[value / 1000] = value % 1000;
    }
}

TEST(EventQueue, RunPendingLeavesCallablesPostedMeanwhileForLater)
{
    TEventQueue queue;
    int runs = 0;
    // The callable posts itself again when it runs. runPending runs only what was pending when it
    // started, so it returns 1 instead of looping forever.
    std::function<void()> again = [&] {
        ++runs;
        queue.post(again);
    };
    queue.post(again);
    EXPECT_EQ(queue.runPending(), 1u);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(queue.pendingCount(), 1u);
}

TEST(EventQueue, AnExceptionKeepsTheRestQueued)
{
    TEventQueue queue;
    bool laterRan = false;
    queue.post([] { throw std::runtime_error("handler failed"); });
    queue.post([&] { laterRan = true; });
    // The throwing callable is taken off the queue, and the exception leaves runPending before the
    // second one runs.
    EXPECT_THROW(queue.runPending(), std::runtime_error);
    EXPECT_FALSE(laterRan);
    // The next run finds only the second callable.
    EXPECT_EQ(queue.runPending(), 1u);
    EXPECT_TRUE(laterRan);
}

TEST(EventQueue, WaitsForWorkFromAnotherThreadOrTimesOut)
{
    TEventQueue queue;
    // An empty queue waits the full 20 ms and gives false.
    EXPECT_FALSE(queue.waitForWork(20ms));
    EXPECT_FALSE(queue.runUntil([] { return false; }, 20ms));

    bool ran = false;
    std::thread poster([&] {
        std::this_thread::sleep_for(20ms);
        queue.post([&] { ran = true; });
    });
    // runUntil runs work posted from the other thread, and the predicate turns true once the
    // callable has run.
    EXPECT_TRUE(queue.runUntil([&] { return ran; }, 10s));
    poster.join();
}

} // namespace
} // namespace ulvex
