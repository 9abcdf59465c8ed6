#pragma once
// Work items run on a fixed set of threads and come back in the order they
// were read, with a bounded number read ahead. Batch and cine runs both go
// through it: the reading, the work and the printing are theirs, the order
// and the bound are the pool's.
#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace orbelin_gate {

template <class Item, class Result>
class OrderedPool {
public:
    using Work = std::function<Result(Item&)>;

    // `work` must not throw: a worker has no one to hand an exception to.
    OrderedPool(size_t workers, Work work) : work_(std::move(work)) {
        for (size_t i = 0; i < workers; ++i) threads_.emplace_back([this] { run(); });
    }
    ~OrderedPool() {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            closed_ = true;
        }
        ready_.notify_all();
        for (std::thread& t : threads_) t.join();
    }
    OrderedPool(const OrderedPool&) = delete;
    OrderedPool& operator=(const OrderedPool&) = delete;

    void submit(Item item) {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            items_.emplace_back(submitted_++, std::move(item));
        }
        ready_.notify_one();
    }
    // The result of the oldest item not yet taken; waits for it.
    Result takeNext() {
        std::unique_lock<std::mutex> lock(mutex_);
        finished_.wait(lock, [&] { return done_.count(taken_) > 0; });
        Result r = std::move(done_.at(taken_));
        done_.erase(taken_++);
        return r;
    }
    // Submitted and not yet taken.
    size_t pending() const {
        const std::lock_guard<std::mutex> lock(mutex_);
        return submitted_ - taken_;
    }

private:
    void run() {
        for (;;) {
            std::pair<size_t, Item> item;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                ready_.wait(lock, [&] { return closed_ || !items_.empty(); });
                if (items_.empty()) return;
                item = std::move(items_.front());
                items_.pop_front();
            }
            Result r = work_(item.second);
            {
                const std::lock_guard<std::mutex> lock(mutex_);
                done_.emplace(item.first, std::move(r));
            }
            finished_.notify_all();
        }
    }

    Work work_;
    mutable std::mutex mutex_;
    std::condition_variable ready_, finished_;
    std::deque<std::pair<size_t, Item>> items_;
    std::map<size_t, Result> done_;
    size_t submitted_ = 0, taken_ = 0;
    bool closed_ = false;
    std::vector<std::thread> threads_;
};

// Reads items with `next` (none left: nullopt), runs them on `workers`
// threads, and hands each result to `emit` in reading order, holding at most
// `ahead` items read but not yet emitted.
template <class Item, class Result>
void runInOrder(size_t workers, size_t ahead, const std::function<std::optional<Item>()>& next,
                typename OrderedPool<Item, Result>::Work work, const std::function<void(Result&)>& emit) {
    OrderedPool<Item, Result> pool(workers, std::move(work));
    bool exhausted = false;
    for (;;) {
        while (!exhausted && pool.pending() < ahead) {
            std::optional<Item> item = next();
            if (!item) {
                exhausted = true;
                break;
            }
            pool.submit(std::move(*item));
        }
        if (pool.pending() == 0) return;
        Result r = pool.takeNext();
        emit(r);
    }
}

// Threads for a run: as asked, else one per core; never more than there is work.
inline size_t workerCount(size_t asked, std::optional<size_t> items = std::nullopt) {
    const size_t cores = std::max(1u, std::thread::hardware_concurrency());
    size_t n = asked ? asked : cores;
    if (items) n = std::min(n, std::max<size_t>(1, *items));
    return n;
}

}  // namespace orbelin_gate
