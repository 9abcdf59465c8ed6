#pragma once
// What the plugin has done since Orthanc started, for GET /orbelin/status:
// counts by outcome and the last problems, each with the instance it concerns.
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>

namespace orbelin_archive {

enum class Count { Processed, Failed, Skipped, Waiting, Dropped };

class ArchiveStatus {
public:
    void count(Count c);
    // Kept with the time it happened; the oldest goes past kLastErrors.
    void problem(const std::string& instance, const std::string& message);
    // A segmentation that was waiting for its image no longer is.
    void resolved();
    // The last segmentation done, and the seconds from its arrival (or its
    // image's) to its objects' storage.
    void finished(const std::string& instance, double seconds);
    // The look over the archive at the start is done; it found that many segmentations.
    void lookedOver(size_t segmentations);
    // {"queue": {...}, "processed": N, ...}; the queue's figures are the caller's.
    std::string json(size_t queueLength, size_t queueCapacity, size_t inHand) const;

    static constexpr size_t kLastErrors = 20;

private:
    struct Problem {
        std::string time, instance, message;
    };
    mutable std::mutex mutex_;
    long processed_ = 0, failed_ = 0, skipped_ = 0, waiting_ = 0, dropped_ = 0;
    std::deque<Problem> problems_;
    std::string lastInstance_;
    double lastSeconds_ = 0.0;
    long lookedOver_ = -1;  // not yet
};

}  // namespace orbelin_archive
