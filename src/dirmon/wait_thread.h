#pragma once

#include "dirmon/change_translator.h"
#include "dirmon/dir_change.h"
#include "platform/owner_dispatcher.h"
#include "platform/file_descriptor.h"
#include "dirmon/watch_tree.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <thread>

namespace ulvex {

// Bytes read from the inotify descriptor at a time.
inline constexpr std::size_t kChangeBufferSize = 64 * 1024;

// How long the worker waits for the second half of a move whose first half
// ended a read, before it counts as a move out of the tree.
inline constexpr std::chrono::milliseconds kMovePairWait{50};

// Everything an active monitor watches with: the inotify descriptor, the
// watches on it and the worker's wake-up eventfd. Built on the owner thread,
// then handed to the worker.
struct TWatchSet {
    UniqueFd inotify;
    UniqueFd wakeup;
    std::unique_ptr<TWatchTree> tree;
};

// The worker of an active monitor. It sleeps in poll() on the inotify
// descriptor and its own wake-up eventfd; each batch of changes goes to the
// owner thread through the dispatcher, and the worker waits until the owner
// has processed it before it reads on. `stop` ends it through the eventfd.
class TWaitThread {
public:
    // Called on the owner thread for each record, in order.
    using TRaise = std::function<void(const TDirChange&)>;

    // Starts the worker. Throws std::system_error when no thread can be had.
    TWaitThread(TWatchSet watches, TWatchFilters filters, bool subtree, TOwnerDispatcher& owner,
                TRaise raise);
    ~TWaitThread();
    TWaitThread(const TWaitThread&) = delete;
    TWaitThread& operator=(const TWaitThread&) = delete;

    // Owner thread only. Ends the worker and waits for it. No record is
    // raised after this returns, also not from a batch already posted. Safe
    // to call from inside a raised record and more than once.
    void stop();

private:
    struct THandOver;

    void run();
    bool handOver();
    bool waitForEvents(bool pendingMove, bool& timedOut);

    TWatchSet watches_;
    TChangeTranslator translator_;
    TOwnerDispatcher& owner_;
    std::shared_ptr<THandOver> handOver_;
    std::thread thread_;
    bool readFailed_ = false;
};

} // namespace ulvex
