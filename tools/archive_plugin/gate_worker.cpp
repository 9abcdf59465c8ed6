#include "archive_plugin/gate_worker.h"

#include "archive_plugin/archive_objects.h"
#include "gate/common/input_error.h"
#include "gate/inputs/json_value.h"
#include "gate/outputs/json_out.h"

#include <cstdio>
#include <exception>

namespace orbelin_archive {

using orbelin_gate::JsonValue;

namespace {

// The states recorded in kStateMetadata. A segmentation found "processing"
// at a start was cut off by a crash after its reports may have been stored;
// it is reported rather than done again, which could store them twice.
constexpr char kProcessing[] = "processing";
constexpr char kProcessed[] = "processed";
constexpr char kFailed[] = "failed";
constexpr char kThreadName[] = "orbelin-gate";  // at most 15 characters

std::string metadataUri(const std::string& id) {
    return "/instances/" + id + "/metadata/" + kStateMetadata;
}

std::string seconds(std::chrono::steady_clock::duration d) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", std::chrono::duration<double>(d).count());
    return text;
}

}  // namespace

GateWorker::GateWorker(const ArchiveApi& api, const GateEngine& engine, ArchiveStatus& status, size_t capacity)
    : api_(api), engine_(engine), status_(status), queue_(capacity) {}

GateWorker::~GateWorker() {
    stop();
}

void GateWorker::start() {
    thread_.start(kThreadName, [this] { run(); });
}

void GateWorker::stop() {
    queue_.close();
    thread_.join();
}

void GateWorker::stored(const std::string& instanceId) {
    const auto pushed = queue_.tryPush({Item::Kind::Stored, instanceId, Clock::now()});
    // Stopping: what arrives now is found by the look over the archive at the next start.
    if (pushed != BoundedQueue<Item>::Pushed::Full) return;
    status_.count(Count::Dropped);
    const std::string message = "the queue is full (" + std::to_string(queue_.capacity()) +
                                " objects): not looked at until Orthanc starts again";
    status_.problem(instanceId, message);
    api_.warning("orbelin: instance " + instanceId + ": " + message);
}

void GateWorker::lookOverArchive() {
    if (queue_.tryPush({Item::Kind::LookOver, {}, Clock::now()}) == BoundedQueue<Item>::Pushed::Full) {
        status_.count(Count::Dropped);
        status_.problem("", "the queue is full: the look over the archive did not run");
    }
}

void GateWorker::run() {
    while (std::optional<Item> item = queue_.pop()) {
        // Nothing that goes wrong with one object reaches Orthanc or stops the worker.
        try {
            handle(*item);
        } catch (const std::exception& e) {
            status_.count(Count::Failed);
            status_.problem(item->instanceId, e.what());
            api_.error("orbelin: instance " + item->instanceId + ": " + e.what());
        }
    }
}

void GateWorker::handle(const Item& item) {
    if (item.kind == Item::Kind::LookOver)
        handleLookOver();
    else
        handleStored(item);
}

void GateWorker::handleStored(const Item& item) {
    const InstanceFacts facts = fetchFacts(api_, item.instanceId);
    if (engine_.wroteIt(facts)) {
        status_.count(Count::Skipped);
        return;
    }
    if (facts.segmentation) {
        segmentation(item.instanceId, facts, item.arrived);
        return;
    }
    // An image: the segmentations that were waiting for it.
    const auto waiting = waiting_.find(facts.sopInstanceUid);
    if (waiting == waiting_.end()) return;
    const std::set<std::string> ids = std::move(waiting->second);
    waiting_.erase(waiting);
    for (const std::string& id : ids) {
        status_.resolved();
        try {
            segmentation(id, fetchFacts(api_, id), item.arrived);
        } catch (const std::exception& e) {
            fail(id, e.what());
        }
    }
}

void GateWorker::handleLookOver() {
    const JsonValue found = orbelin_gate::parseJson(
        api_.post("/tools/find", R"({"Level": "Instance", "Query": {"Modality": "SEG"}})"));
    for (const JsonValue& id : found.items) {
        const std::string instance = id.text;
        try {
            const std::optional<std::string> state = api_.get(metadataUri(instance));
            if (!state) {
                segmentation(instance, fetchFacts(api_, instance), Clock::now());
            } else if (*state == kProcessing) {
                fail(instance, "its processing was cut off (Orthanc stopped without finishing it); "
                               "not done again, as its reports may be stored already");
            }
        } catch (const std::exception& e) {
            fail(instance, e.what());
        }
    }
    status_.lookedOver(found.items.size());
}

void GateWorker::segmentation(const std::string& id, const InstanceFacts& facts, Clock::time_point arrived) {
    if (api_.get(metadataUri(id))) {
        status_.count(Count::Skipped);
        return;
    }
    if (facts.segmentedImages.empty()) return fail(id, "the segmentation names no image it was derived from");
    if (facts.segmentedImages.size() > 1)
        return fail(id, "the segmentation is of " + std::to_string(facts.segmentedImages.size()) +
                            " images; the gate is placed on the frames of one");
    const std::string& imageUid = *facts.segmentedImages.begin();
    const std::optional<std::string> imageId = findInstance(api_, imageUid);
    if (!imageId) {
        if (waiting_[imageUid].insert(id).second) {
            status_.count(Count::Waiting);
            status_.problem(id, "waiting for its image " + imageUid + ", which is not in the archive");
            api_.info("orbelin: segmentation " + id + " waits for image " + imageUid);
        }
        return;
    }

    mark(id, kProcessing);
    GateRun run;
    try {
        run = engine_.run(fetchInstance(api_, *imageId), fetchInstance(api_, id), true);
    } catch (const orbelin_gate::InputError& e) {
        return fail(id, e.what());
    }
    const std::string study = studyOf(api_, *imageId);
    std::vector<std::string> outputs;
    for (const std::string& object : run.objects) {
        const StoredInstance stored = storeInstance(api_, object);
        if (stored.study != study)
            return fail(id, "Orthanc filed the report " + stored.id + " in another study than the image's");
        outputs.push_back(orbelin_gate::jsonString(stored.id));
    }
    mark(id, std::string(kProcessed) + " " + orbelin_gate::jsonArray(outputs));
    status_.count(Count::Processed);
    status_.finished(id, std::chrono::duration<double>(Clock::now() - arrived).count());
    api_.info("orbelin: segmentation " + id + " of image " + *imageId + ": " + std::to_string(outputs.size()) +
              " objects stored, " + seconds(Clock::now() - arrived) + " s after it arrived");
}

void GateWorker::fail(const std::string& id, const std::string& message) {
    status_.count(Count::Failed);
    status_.problem(id, message);
    api_.error("orbelin: segmentation " + id + ": " + message);
    try {
        mark(id, std::string(kFailed) + ": " + message);
    } catch (const std::exception& e) {
        status_.problem(id, std::string("its state could not be recorded: ") + e.what());
    }
}

void GateWorker::mark(const std::string& id, const std::string& state) const {
    api_.put(metadataUri(id), state);
}

}  // namespace orbelin_archive
