#pragma once
// The plugin's workers. Orthanc's storage thread hands them the identifier
// of every stored instance and returns at once; they find the segmentations
// among them, place the gate for each once its image is in the archive,
// store the report and the presentation state in the image's study, and
// record on the segmentation what became of it. Each segmentation is done by
// one worker at a time and, through its recorded state, once: in any order,
// across restarts (see the states in gate_worker.cpp).
#include "archive_plugin/archive.h"
#include "archive_plugin/archive_status.h"
#include "archive_plugin/bounded_queue.h"
#include "archive_plugin/gate_engine.h"
#include "archive_plugin/plugin_thread.h"

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace orbelin_archive {

class GateWorker {
public:
    GateWorker(const Archive& archive, const GateEngine& engine, ArchiveStatus& status, size_t capacity,
               unsigned workers);
    GateWorker(const GateWorker&) = delete;
    GateWorker& operator=(const GateWorker&) = delete;
    ~GateWorker();

    void start();
    // Stops once each worker has finished the object in its hands; what is
    // still queued is found again by the look over the archive at the next start.
    void stop();

    // From Orthanc's threads; never waits. A full queue is counted and reported.
    void stored(const std::string& instanceId);
    // Once Orthanc serves: the segmentations not done yet (stored while the
    // plugin was not running, waiting for their image, dropped by a full
    // queue, or cut off by a crash).
    void lookOverArchive();
    // Does the segmentation again on the calling thread, as if it had just
    // arrived: its report and presentation state removed first, so that the
    // new ones take their place. Its state afterwards, or nothing while it
    // waits for its image. Throws BusyError while a worker has it in hand.
    std::optional<std::string> redo(const std::string& segmentationId);

    // Objects waiting for a worker (what a look over the archive found
    // included), and the bound on what Orthanc may hand over.
    size_t queueLength() const { return queue_.size() + queue_.ownSize(); }
    size_t queueCapacity() const { return queue_.capacity(); }
    // Segmentations a worker is doing now: an empty queue with none in hand
    // is an idle plugin.
    size_t inHand() const;

private:
    using Clock = std::chrono::steady_clock;
    struct Item {
        enum class Kind { Stored, LookOver, Found } kind = Kind::Stored;
        std::string instanceId;
        Clock::time_point arrived;
        bool lookedOver = false;  // one of what the look over the archive found
    };
    class Claim;

    void run();
    void handle(const Item& item);
    void handleStored(const Item& item);
    void handleLookOver();
    void handleFound(const Item& item);
    // A segmentation: done unless another worker has it or its state says it was.
    void take(const std::string& id, const InstanceFacts* known, Clock::time_point arrived, bool countSkipped);
    void segmentation(const std::string& id, const InstanceFacts& facts, Clock::time_point arrived, int attempt);
    void cutOff(const std::string& id, const InstanceFacts& facts, int attempt);
    void fail(const std::string& id, const std::string& message);
    void log(Severity severity, const std::string& message) const;

    const Archive& archive_;
    const GateEngine& engine_;
    ArchiveStatus& status_;
    BoundedQueue<Item> queue_;
    const unsigned workers_;
    std::vector<std::unique_ptr<PluginThread>> threads_;

    mutable std::mutex mutex_;
    // The segmentations waiting, by the SOP Instance UID of their image.
    std::map<std::string, std::set<std::string>> waiting_;
    // The segmentations a worker has in hand, and whether another asked for
    // one meanwhile (it is looked at again once let go).
    std::map<std::string, bool> inHand_;
    // Of what the look over the archive found: how many, and how many are left.
    std::atomic<long> lookOverFound_{0}, lookOverLeft_{0};
};

}  // namespace orbelin_archive
