#include "dirmon/wait_thread.h"

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <system_error>
#include <utility>
#include <vector>

namespace ulvex {

// State shared by the worker and the callables it posts to the owner. A
// posted callable keeps it alive, so one that runs after the monitor has
// gone still finds it, sees `cancelled` and does nothing.
struct TWaitThread::THandOver {
    std::mutex mutex;
    std::condition_variable changed;
    bool stopping = false;  // guarded by mutex; the worker must not wait any more
    bool processed = false; // guarded by mutex; the owner is done with `batch`
    std::atomic<bool> cancelled{false};
    TDirChangeBatch batch;
    TRaise raise;

    // Runs on the owner thread.
    void deliver()
    {
        if (cancelled.load())
            return;
        struct TMarkProcessed {
            THandOver& state;
            ~TMarkProcessed()
            {
                {
                    std::lock_guard lock(state.mutex);
                    state.processed = true;
                }
                state.changed.notify_all();
            }
        } markProcessed{*this};
        for (const TDirChange& change : batch) {
            if (cancelled.load())
                break;
            raise(change);
        }
    }
};

TWaitThread::TWaitThread(TWatchSet watches, TWatchFilters filters, bool subtree, TOwnerDispatcher& owner,
                         TRaise raise)
    : watches_(std::move(watches)),
      translator_(*watches_.tree, filters, subtree),
      owner_(owner),
      handOver_(std::make_shared<THandOver>())
{
    handOver_->raise = std::move(raise);
    thread_ = std::thread([this] { run(); });
}

TWaitThread::~TWaitThread()
{
    stop();
}

void TWaitThread::stop()
{
    if (!thread_.joinable())
        return;
    handOver_->cancelled.store(true);
    {
        std::lock_guard lock(handOver_->mutex);
        handOver_->stopping = true;
    }
    handOver_->changed.notify_all();
    const std::uint64_t one = 1;
    while (write(watches_.wakeup.get(), &one, sizeof one) < 0 && errno == EINTR) {
    }
    thread_.join();
}

void TWaitThread::run()
{
    std::vector<std::byte> buffer(kChangeBufferSize);
    TDirChangeBatch& batch = handOver_->batch;
    for (;;) {
        bool timedOut = false;
        if (!waitForEvents(translator_.hasPendingMove(), timedOut))
            return;
        if (timedOut) {
            translator_.flushPendingMove(batch);
        } else {
            ssize_t count = read(watches_.inotify.get(), buffer.data(), buffer.size());
            if (count < 0) {
                // Nothing to read after all, or the descriptor broke: in the
                // latter case wait for the stop alone.
                if (errno != EAGAIN && errno != EINTR)
                    readFailed_ = true;
                continue;
            }
            translator_.translate(std::span(buffer.data(), static_cast<std::size_t>(count)), batch);
        }
        if (!batch.empty() && !handOver())
            return;
    }
}

bool TWaitThread::waitForEvents(bool pendingMove, bool& timedOut)
{
    pollfd fds[2] = {
        {watches_.wakeup.get(), POLLIN, 0},
        {watches_.inotify.get(), POLLIN, 0},
    };
    const nfds_t count = readFailed_ ? 1 : 2;
    const int timeout = pendingMove ? static_cast<int>(kMovePairWait.count()) : -1;
    int ready;
    do {
        ready = poll(fds, count, timeout);
    } while (ready < 0 && errno == EINTR);
    if (ready < 0 || fds[0].revents != 0)
        return false;
    timedOut = ready == 0;
    return true;
}

bool TWaitThread::handOver()
{
    std::shared_ptr<THandOver> state = handOver_;
    {
        std::lock_guard lock(state->mutex);
        if (state->stopping)
            return false;
        state->processed = false;
    }
    try {
        owner_.post([state] { state->deliver(); });
    } catch (...) {
        // The owner cannot take the batch (out of memory): it is lost.
        state->batch.clear();
        return true;
    }
    std::unique_lock lock(state->mutex);
    state->changed.wait(lock, [&state] { return state->processed || state->stopping; });
    if (state->stopping)
        return false;
    state->batch.clear();
    return true;
}

} // namespace ulvex
