#pragma once
// A first-in first-out queue of a fixed capacity between the threads that
// hand work over and the workers that do it. Handing over never waits:
// Orthanc's storage thread must not be held by the plugin's backlog. Beside
// it, a lane without a bound for the workers' own work (what a look over the
// archive found, what they hand on to each other): it holds only what was
// in memory already, and is taken after the queue.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

namespace orbelin_archive {

template <typename T>
class BoundedQueue {
public:
    explicit BoundedQueue(size_t capacity) : capacity_(capacity) {}

    enum class Pushed { Yes, Full, Closed };

    // Returns at once: the item is queued, or the queue is full or closed.
    Pushed tryPush(T item) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (closed_) return Pushed::Closed;
            if (items_.size() >= capacity_) return Pushed::Full;
            items_.push_back(std::move(item));
        }
        ready_.notify_one();
        return Pushed::Yes;
    }

    // Into the lane without a bound; dropped when the queue is closed.
    void pushOwn(T item) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (closed_) return;
            own_.push_back(std::move(item));
        }
        ready_.notify_one();
    }

    // The next item, the queue's before the lane's, waiting for one; nothing
    // once the queue is closed.
    std::optional<T> pop() {
        std::unique_lock<std::mutex> lock(mutex_);
        ready_.wait(lock, [&] { return closed_ || !items_.empty() || !own_.empty(); });
        if (closed_) return std::nullopt;
        std::deque<T>& from = items_.empty() ? own_ : items_;
        T item = std::move(from.front());
        from.pop_front();
        return item;
    }

    // Wakes the workers to stop; the items left are dropped.
    void close() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            closed_ = true;
        }
        ready_.notify_all();
    }

    size_t size() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return items_.size();
    }
    size_t ownSize() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return own_.size();
    }
    size_t capacity() const { return capacity_; }

private:
    const size_t capacity_;
    mutable std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<T> items_, own_;
    bool closed_ = false;
};

}  // namespace orbelin_archive
