#pragma once

#include <functional>

namespace ulvex {

// The thread that owns directory monitors and their users. A monitor's worker
// thread hands every change batch to this thread through `post`, and the
// monitor raises its events inside the posted callable, one at a time.
//
// The service implements it with its own event queue (TEventQueue); a desktop
// program implements it on its main event loop. Whatever implements it must
// outlive the monitors that use it.
class TOwnerDispatcher {
public:
    virtual ~TOwnerDispatcher() = default;

    // Queues `task` to run later on the owner's thread, after everything
    // queued before it. Called from any thread; must not run `task` inline.
    virtual void post(std::function<void()> task) = 0;
};

} // namespace ulvex
