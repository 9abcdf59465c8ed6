#include "archive_plugin/gate_worker.h"

#include "gate/common/input_error.h"
#include "gate/outputs/json_out.h"

#include <cstdio>
#include <exception>

namespace orbelin_archive {

namespace {

// The states recorded on a segmentation. "processing" (its first attempt)
// or "processing, attempt N" while a worker has it: found at a start, it was
// cut off by a crash or a kill. Done again then if none of its objects was
// stored, and only once, so that a segmentation that takes Orthanc down is
// not tried into a crash at every start; failed if only some were; done if
// all were (cut off before its state was).
constexpr char kProcessing[] = "processing";
constexpr char kAttempt[] = ", attempt ";
constexpr int kAttempts = 2;
constexpr char kProcessed[] = "processed";
constexpr char kFailed[] = "failed";
constexpr char kThreadName[] = "orbelin-gate";  // at most 15 characters

std::string processing(int attempt) {
    return attempt == 1 ? kProcessing : kProcessing + (kAttempt + std::to_string(attempt));
}

// The attempt a "processing" state records; nothing for any other state.
std::optional<int> attemptOf(const std::string& state) {
    if (state == kProcessing) return 1;
    const std::string prefix = std::string(kProcessing) + kAttempt;
    if (state.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
    const std::string n = state.substr(prefix.size());
    // A number this plugin does not write counts as its last attempt.
    if (n.empty() || n.size() > 3 || n.find_first_not_of("0123456789") != std::string::npos) return kAttempts;
    return std::stoi(n);
}

std::string seconds(std::chrono::steady_clock::duration d) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", std::chrono::duration<double>(d).count());
    return text;
}

}  // namespace

// A segmentation in one worker's hands for the claim's life. Another worker
// that asks for it meanwhile does not get it; the segmentation is looked at
// again once let go, when its state says what became of it.
class GateWorker::Claim {
public:
    Claim(GateWorker& worker, const std::string& id) : worker_(worker), id_(id) {
        std::lock_guard<std::mutex> lock(worker_.mutex_);
        const auto [held, fresh] = worker_.inHand_.emplace(id_, false);
        if (!fresh) held->second = true;
        owned_ = fresh;
    }
    Claim(const Claim&) = delete;
    Claim& operator=(const Claim&) = delete;
    ~Claim() {
        if (!owned_) return;
        bool again = false;
        {
            std::lock_guard<std::mutex> lock(worker_.mutex_);
            const auto held = worker_.inHand_.find(id_);
            again = held->second;
            worker_.inHand_.erase(held);
        }
        if (again) worker_.queue_.pushOwn({Item::Kind::Found, id_, Clock::now()});
    }
    bool owned() const { return owned_; }

private:
    GateWorker& worker_;
    const std::string id_;
    bool owned_ = false;
};

GateWorker::GateWorker(const Archive& archive, const GateEngine& engine, ArchiveStatus& status, size_t capacity,
                       unsigned workers)
    : archive_(archive), engine_(engine), status_(status), queue_(capacity), workers_(workers) {}

GateWorker::~GateWorker() {
    stop();
}

void GateWorker::start() {
    for (unsigned i = 0; i < workers_; ++i) {
        threads_.push_back(std::make_unique<PluginThread>());
        threads_.back()->start(kThreadName, [this] { run(); });
    }
}

void GateWorker::stop() {
    queue_.close();
    for (const auto& thread : threads_) thread->join();
}

size_t GateWorker::inHand() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return inHand_.size();
}

void GateWorker::stored(const std::string& instanceId) {
    const auto pushed = queue_.tryPush({Item::Kind::Stored, instanceId, Clock::now()});
    // Stopping: what arrives now is found by the look over the archive at the next start.
    if (pushed != BoundedQueue<Item>::Pushed::Full) return;
    status_.count(Count::Dropped);
    const std::string message = "the queue is full (" + std::to_string(queue_.capacity()) +
                                " objects): not looked at until Orthanc starts again";
    status_.problem(instanceId, message);
    log(Severity::Warning, "orbelin: instance " + instanceId + ": " + message);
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
            log(Severity::Error, "orbelin: instance " + item->instanceId + ": " + e.what());
        }
    }
}

void GateWorker::handle(const Item& item) {
    switch (item.kind) {
        case Item::Kind::LookOver: return handleLookOver();
        case Item::Kind::Stored: return handleStored(item);
        case Item::Kind::Found: return handleFound(item);
    }
}

void GateWorker::handleStored(const Item& item) {
    const InstanceFacts facts = archive_.facts(item.instanceId);
    if (isOwnUid(facts.sopInstanceUid)) {
        status_.count(Count::Skipped);
        return;
    }
    if (facts.segmentation) return take(item.instanceId, &facts, item.arrived, true);
    // An image: the segmentations waiting for it go to whichever worker is free.
    std::set<std::string> ids;
    {
        // Counted off under the same lock as a segmentation is counted
        // waiting, so that the count never keeps one that its image took.
        std::lock_guard<std::mutex> lock(mutex_);
        const auto waiting = waiting_.find(facts.sopInstanceUid);
        if (waiting == waiting_.end()) return;
        ids = std::move(waiting->second);
        waiting_.erase(waiting);
        for (size_t i = 0; i < ids.size(); ++i) status_.resolved();
    }
    for (const std::string& id : ids) queue_.pushOwn({Item::Kind::Found, id, item.arrived});
}

void GateWorker::handleLookOver() {
    const std::vector<std::string> found = archive_.segmentations();
    lookOverFound_ = static_cast<long>(found.size());
    lookOverLeft_ = static_cast<long>(found.size());
    if (found.empty()) status_.lookedOver(0);
    for (const std::string& id : found) queue_.pushOwn({Item::Kind::Found, id, Clock::now(), true});
}

// A segmentation handed on: found by the look over the archive, whose image
// arrived, or asked for while another worker had it.
void GateWorker::handleFound(const Item& item) {
    take(item.instanceId, nullptr, item.arrived, false);
    if (item.lookedOver && --lookOverLeft_ == 0) status_.lookedOver(static_cast<size_t>(lookOverFound_.load()));
}

void GateWorker::take(const std::string& id, const InstanceFacts* known, Clock::time_point arrived,
                      bool countSkipped) {
    try {
        const Claim claim(*this, id);
        if (!claim.owned()) return;
        const std::optional<std::string> state = archive_.state(id);
        const std::optional<int> attempt = state ? attemptOf(*state) : std::nullopt;
        if (state && !attempt) {
            if (countSkipped) status_.count(Count::Skipped);
            return;
        }
        const InstanceFacts facts = known ? *known : archive_.facts(id);
        if (attempt)
            cutOff(id, facts, *attempt);
        else
            segmentation(id, facts, arrived, 1);
    } catch (const std::exception& e) {
        fail(id, e.what());
    }
}

void GateWorker::cutOff(const std::string& id, const InstanceFacts& facts, int attempt) {
    const OwnUids uids = ownUidsFor(facts.sopInstanceUid);
    std::vector<std::string> stored;
    for (const ObjectUids* object : {&uids.report, &uids.presentationState})
        if (const std::optional<std::string> found = archive_.find(object->instance)) stored.push_back(*found);
    if (stored.size() == 2) {
        // Cut off after its last object, before its state: it is done.
        for (std::string& s : stored) s = orbelin_gate::jsonString(s);
        archive_.setState(id, std::string(kProcessed) + " " + orbelin_gate::jsonArray(stored));
        status_.count(Count::Processed);
        return log(Severity::Warning, "orbelin: segmentation " + id + ": cut off once all its objects were stored");
    }
    if (!stored.empty())
        return fail(id, "its processing was cut off (Orthanc stopped) after it stored " + stored.front() +
                            "; not done again: POST /orbelin/redo replaces what it stored");
    if (attempt >= kAttempts)
        return fail(id, "its processing was cut off " + std::to_string(attempt) +
                            " times (Orthanc stopped while it ran); not tried again");
    log(Severity::Warning, "orbelin: segmentation " + id + ": its processing was cut off; done again");
    segmentation(id, facts, Clock::now(), attempt + 1);
}

void GateWorker::segmentation(const std::string& id, const InstanceFacts& facts, Clock::time_point arrived,
                              int attempt) {
    if (facts.segmentedImages.empty()) return fail(id, "the segmentation names no image it was derived from");
    if (facts.segmentedImages.size() > 1)
        return fail(id, "the segmentation is of " + std::to_string(facts.segmentedImages.size()) +
                            " images; the gate is placed on the frames of one");
    const std::string& imageUid = *facts.segmentedImages.begin();
    // Listed as waiting before the archive is asked, so that an image stored
    // meanwhile finds it there, or is found by the question.
    bool fresh = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        fresh = waiting_[imageUid].insert(id).second;
    }
    const std::optional<std::string> imageId = archive_.find(imageUid);
    if (!imageId) {
        // Its image may have arrived since the question and taken it to a
        // worker already: then it waits no more, and is not counted.
        bool stillWaiting = false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            const auto waiting = waiting_.find(imageUid);
            stillWaiting = fresh && waiting != waiting_.end() && waiting->second.count(id) == 1;
            if (stillWaiting) status_.count(Count::Waiting);
        }
        if (stillWaiting) {
            status_.problem(id, "waiting for its image " + imageUid + ", which is not in the archive");
            log(Severity::Info, "orbelin: segmentation " + id + " waits for image " + imageUid);
        }
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto waiting = waiting_.find(imageUid);
        const bool listed = waiting != waiting_.end() && waiting->second.erase(id) == 1;
        if (waiting != waiting_.end() && waiting->second.empty()) waiting_.erase(waiting);
        if (listed && !fresh) status_.resolved();
    }

    archive_.setState(id, processing(attempt));
    const OwnUids uids = ownUidsFor(facts.sopInstanceUid);
    GateRun run;
    try {
        run = engine_.run(archive_.fetch(*imageId), archive_.fetch(id), &uids);
    } catch (const orbelin_gate::InputError& e) {
        return fail(id, e.what());
    }
    const std::string study = archive_.studyOf(*imageId);
    std::vector<std::string> outputs;
    for (const std::string& object : run.objects) {
        const StoredInstance stored = archive_.store(object);
        if (stored.study != study)
            return fail(id, "Orthanc filed the report " + stored.id + " in another study than the image's");
        outputs.push_back(orbelin_gate::jsonString(stored.id));
    }
    archive_.setState(id, std::string(kProcessed) + " " + orbelin_gate::jsonArray(outputs));
    status_.count(Count::Processed);
    status_.finished(id, std::chrono::duration<double>(Clock::now() - arrived).count());
    log(Severity::Info, "orbelin: segmentation " + id + " of image " + *imageId + ": " +
                            std::to_string(outputs.size()) + " objects stored, " + seconds(Clock::now() - arrived) +
                            " s after it arrived");
}

std::optional<std::string> GateWorker::redo(const std::string& id) {
    const Claim claim(*this, id);
    if (!claim.owned()) throw BusyError("a worker has the segmentation in hand; try again when it is done");
    const InstanceFacts facts = archive_.facts(id);
    if (!facts.segmentation) throw orbelin_gate::InputError("instance " + id + " is not a segmentation");
    const OwnUids uids = ownUidsFor(facts.sopInstanceUid);
    for (const ObjectUids* object : {&uids.report, &uids.presentationState})
        if (const std::optional<std::string> stored = archive_.find(object->instance)) archive_.remove(*stored);
    archive_.clearState(id);
    segmentation(id, facts, Clock::now(), 1);
    return archive_.state(id);
}

void GateWorker::fail(const std::string& id, const std::string& message) {
    status_.count(Count::Failed);
    status_.problem(id, message);
    log(Severity::Error, "orbelin: segmentation " + id + ": " + message);
    try {
        archive_.setState(id, std::string(kFailed) + ": " + message);
    } catch (const std::exception& e) {
        status_.problem(id, std::string("its state could not be recorded: ") + e.what());
    }
}

void GateWorker::log(Severity severity, const std::string& message) const {
    archive_.log(severity, message);
}

}  // namespace orbelin_archive
