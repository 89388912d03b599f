#pragma once

#include "dirmon/dir_mon.h"
#include "platform/event_queue.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace ulvex::test {

// Records a monitor's events as short texts ("created sub/a.txt",
// "renamed a.txt>b.txt") and notes any event raised while the monitor was
// not active.
class ChangeRecorder {
public:
    void attach(TDirMon& monitor)
    {
        monitor.OnCreated = [this](TDirMon& m, const std::string& n) { note(m, "created " + n); };
        monitor.OnDeleted = [this](TDirMon& m, const std::string& n) { note(m, "deleted " + n); };
        monitor.OnModified = [this](TDirMon& m, const std::string& n) { note(m, "modified " + n); };
        monitor.OnRenamed = [this](TDirMon& m, const std::string& from, const std::string& to) {
            note(m, "renamed " + from + ">" + to);
        };
    }

    bool seen(const std::string& event) const
    {
        return std::find(events.begin(), events.end(), event) != events.end();
    }

    std::size_t count(const std::string& event) const
    {
        return static_cast<std::size_t>(std::count(events.begin(), events.end(), event));
    }

    // Runs the owner queue until `event` has been recorded (at most 10 s).
    bool waitFor(TEventQueue& queue, const std::string& event)
    {
        return queue.runUntil([&] { return seen(event); }, std::chrono::seconds(10));
    }

    std::vector<std::string> events;
    int raisedWhileInactive = 0;
    std::size_t batch = 0; // set by tests that count hand-overs
    std::vector<std::size_t> batchOf;

private:
    void note(TDirMon& monitor, std::string event)
    {
        if (!monitor.Active())
            ++raisedWhileInactive;
        events.push_back(std::move(event));
        batchOf.push_back(batch);
    }
};

} // namespace ulvex::test
