#include "archive_plugin/archive_status.h"

#include "gate/outputs/json_out.h"

#include <ctime>
#include <vector>

namespace orbelin_archive {

using orbelin_gate::JsonObject;
using orbelin_gate::jsonString;

namespace {

std::string utcNow() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    gmtime_r(&now, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

}  // namespace

void ArchiveStatus::count(Count c) {
    std::lock_guard<std::mutex> lock(mutex_);
    switch (c) {
        case Count::Processed: ++processed_; break;
        case Count::Failed: ++failed_; break;
        case Count::Skipped: ++skipped_; break;
        case Count::Waiting: ++waiting_; break;
        case Count::Dropped: ++dropped_; break;
    }
}

void ArchiveStatus::resolved() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (waiting_ > 0) --waiting_;
}

void ArchiveStatus::finished(const std::string& instance, double seconds) {
    std::lock_guard<std::mutex> lock(mutex_);
    lastInstance_ = instance;
    lastSeconds_ = seconds;
}

void ArchiveStatus::lookedOver(size_t segmentations) {
    std::lock_guard<std::mutex> lock(mutex_);
    lookedOver_ = static_cast<long>(segmentations);
}

void ArchiveStatus::problem(const std::string& instance, const std::string& message) {
    std::lock_guard<std::mutex> lock(mutex_);
    problems_.push_back({utcNow(), instance, message});
    if (problems_.size() > kLastErrors) problems_.pop_front();
}

std::string ArchiveStatus::json(size_t queueLength, size_t queueCapacity, size_t inHand) const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> last;
    for (const Problem& p : problems_)
        last.push_back(JsonObject()
                           .add("time", jsonString(p.time))
                           .add("instance", jsonString(p.instance))
                           .add("error", jsonString(p.message))
                           .str());
    JsonObject queue;
    queue.add("length", std::to_string(queueLength))
        .add("capacity", std::to_string(queueCapacity))
        .add("in_hand", std::to_string(inHand));
    return JsonObject()
        .add("queue", queue.str())
        .add("processed", std::to_string(processed_))
        .add("failed", std::to_string(failed_))
        .add("skipped", std::to_string(skipped_))
        .add("waiting", std::to_string(waiting_))
        .add("dropped", std::to_string(dropped_))
        .add("archive_looked_over", lookedOver_ < 0 ? orbelin_gate::jsonNull()
                                                   : JsonObject().add("segmentations", std::to_string(lookedOver_)).str())
        .add("last_errors", orbelin_gate::jsonArray(last))
        .add("last_processed", lastInstance_.empty() ? orbelin_gate::jsonNull()
                                                     : JsonObject()
                                                           .add("instance", jsonString(lastInstance_))
                                                           .add("seconds_from_arrival", orbelin_gate::jsonNumber(lastSeconds_))
                                                           .str())
        .str();
}

}  // namespace orbelin_archive
