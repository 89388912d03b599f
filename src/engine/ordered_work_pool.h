#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace ulvex {

// A fixed set of worker threads that process items in any order while the
// consumer receives them in the order they were submitted. At most
// `capacity` items are submitted and not yet received, so memory stays
// bounded however much the producer has to give; spent items come back
// through recycle() and are handed out again by take().
//
// One producer and one consumer; they may be the same thread (then it must
// not submit more than `capacity` items without receiving). stop() ends the
// run early: blocked calls return, workers finish the item in hand.
//
// Each worker owns a Context (a compressor, say), made on its own thread.
template <typename Item, typename Context>
class OrderedWorkPool {
public:
    using MakeContext = std::function<std::unique_ptr<Context>()>;
    using Work = std::function<void(Item&, Context&)>;

    OrderedWorkPool(unsigned threads, std::size_t capacity, MakeContext makeContext, Work work)
        : capacity_(capacity < 1 ? 1 : capacity), makeContext_(std::move(makeContext)), work_(std::move(work))
    {
        for (unsigned i = 0; i < (threads < 1 ? 1 : threads); ++i)
            workers_.emplace_back([this] { runWorker(); });
    }

    ~OrderedWorkPool()
    {
        stop();
        for (std::thread& t : workers_)
            t.join();
    }

    OrderedWorkPool(const OrderedWorkPool&) = delete;
    OrderedWorkPool& operator=(const OrderedWorkPool&) = delete;

    // An empty item to fill: a recycled one when there is one.
    std::unique_ptr<Item> take()
    {
        std::lock_guard lock(mutex_);
        if (spare_.empty())
            return std::make_unique<Item>();
        auto item = std::move(spare_.back());
        spare_.pop_back();
        return item;
    }

    void recycle(std::unique_ptr<Item> item)
    {
        std::lock_guard lock(mutex_);
        spare_.push_back(std::move(item));
    }

    // Queues the item for a worker; waits while `capacity` items are in
    // flight. False once the pool is stopped.
    bool submit(std::unique_ptr<Item> item)
    {
        std::unique_lock lock(mutex_);
        spaceFreed_.wait(lock, [this] { return stopped_ || slots_.size() < capacity_; });
        if (stopped_)
            return false;
        slots_.push_back(Slot{std::move(item), false, false});
        workQueued_.notify_one();
        return true;
    }

    // No more items will be submitted.
    void close()
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        resultReady_.notify_all();
    }

    // The oldest submitted item once it is processed; nothing when the pool
    // is closed and drained, or stopped.
    std::unique_ptr<Item> next()
    {
        std::unique_lock lock(mutex_);
        resultReady_.wait(lock, [this] { return stopped_ || (!slots_.empty() && slots_.front().done) ||
                                                (closed_ && slots_.empty()); });
        return popFront();
    }

    // Like next(), but nothing at once when the oldest item is not ready.
    std::unique_ptr<Item> nextIfReady()
    {
        std::lock_guard lock(mutex_);
        return slots_.empty() || !slots_.front().done ? nullptr : popFront();
    }

    std::size_t inFlight() const
    {
        std::lock_guard lock(mutex_);
        return slots_.size();
    }

    void stop()
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
        workQueued_.notify_all();
        resultReady_.notify_all();
        spaceFreed_.notify_all();
    }

private:
    struct Slot {
        std::unique_ptr<Item> item;
        bool taken;
        bool done;
    };

    std::unique_ptr<Item> popFront()
    {
        if (stopped_ || slots_.empty() || !slots_.front().done)
            return nullptr;
        auto item = std::move(slots_.front().item);
        slots_.pop_front();
        spaceFreed_.notify_one();
        return item;
    }

    void runWorker()
    {
        const std::unique_ptr<Context> context = makeContext_();
        std::unique_lock lock(mutex_);
        for (;;) {
            Slot* slot = nullptr;
            workQueued_.wait(lock, [this, &slot] {
                slot = firstUntaken();
                return stopped_ || slot != nullptr;
            });
            if (stopped_)
                return;
            slot->taken = true;
            Item* item = slot->item.get();
            lock.unlock();
            work_(*item, *context);
            lock.lock();
            // The slot may have moved in the deque; find it by its item.
            for (Slot& s : slots_)
                if (s.item.get() == item) {
                    s.done = true;
                    break;
                }
            resultReady_.notify_all();
        }
    }

    Slot* firstUntaken()
    {
        for (Slot& s : slots_)
            if (!s.taken)
                return &s;
        return nullptr;
    }

    const std::size_t capacity_;
    const MakeContext makeContext_;
    const Work work_;
    mutable std::mutex mutex_;
    std::condition_variable workQueued_;
    std::condition_variable resultReady_;
    std::condition_variable spaceFreed_;
    std::deque<Slot> slots_;
    std::vector<std::unique_ptr<Item>> spare_;
    bool closed_ = false;
    bool stopped_ = false;
    std::vector<std::thread> workers_;
};

} // namespace ulvex
