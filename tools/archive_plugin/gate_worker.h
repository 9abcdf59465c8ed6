#pragma once
// The plugin's one worker thread. Orthanc's storage thread hands it the
// identifier of every stored instance and returns at once; the worker finds
// the segmentations among them, places the gate for each once its image is
// in the archive, stores the report and the presentation state in the
// image's study, and records on the segmentation that it is done.
#include "archive_plugin/archive_api.h"
#include "archive_plugin/archive_status.h"
#include "archive_plugin/bounded_queue.h"
#include "archive_plugin/gate_engine.h"
#include "archive_plugin/plugin_thread.h"

#include <chrono>
#include <map>
#include <set>
#include <string>

namespace orbelin_archive {

// The user metadata (declared in Orthanc's "UserMetadata") that records on a
// segmentation what became of it, so that it is never processed twice, a
// restart of Orthanc included.
constexpr char kStateMetadata[] = "OrbelinGate";

class GateWorker {
public:
    GateWorker(const ArchiveApi& api, const GateEngine& engine, ArchiveStatus& status, size_t capacity);
    GateWorker(const GateWorker&) = delete;
    GateWorker& operator=(const GateWorker&) = delete;
    ~GateWorker();

    void start();
    // Stops after the object in hand; what is still queued is found again by
    // the look over the archive at the next start.
    void stop();

    // From Orthanc's threads; never waits. A full queue is counted and reported.
    void stored(const std::string& instanceId);
    // Once Orthanc serves: the segmentations not done yet (stored while the
    // plugin was not running, waiting for their image, or dropped by a full queue).
    void lookOverArchive();

    size_t queueLength() const { return queue_.size(); }
    size_t queueCapacity() const { return queue_.capacity(); }

private:
    using Clock = std::chrono::steady_clock;
    struct Item {
        enum class Kind { Stored, LookOver } kind = Kind::Stored;
        std::string instanceId;
        Clock::time_point arrived;
    };

    void run();
    void handle(const Item& item);
    void handleStored(const Item& item);
    void handleLookOver();
    void segmentation(const std::string& id, const InstanceFacts& facts, Clock::time_point arrived);
    void fail(const std::string& id, const std::string& message);
    void mark(const std::string& id, const std::string& state) const;

    const ArchiveApi& api_;
    const GateEngine& engine_;
    ArchiveStatus& status_;
    BoundedQueue<Item> queue_;
    PluginThread thread_;
    // Worker thread only: the segmentations waiting, by the SOP Instance UID of their image.
    std::map<std::string, std::set<std::string>> waiting_;
};

}  // namespace orbelin_archive
