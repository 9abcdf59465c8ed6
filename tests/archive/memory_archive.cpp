#include "memory_archive.h"

#include "gate/common/input_error.h"

namespace archive_test {

namespace {

constexpr char kStudy[] = "study";
constexpr char kObjectPrefix[] = "OBJECT ";

}  // namespace

std::string MemoryArchive::add(Instance instance) const {
    std::string id;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto& [held, i] : instances_)
            if (i.facts.sopInstanceUid == instance.facts.sopInstanceUid) return held;  // stored already
        id = "instance-" + std::to_string(next_++);
        instances_.emplace(id, std::move(instance));
    }
    if (onStored) onStored(id);
    return id;
}

const MemoryArchive::Instance& MemoryArchive::at(const std::string& id) const {
    const auto i = instances_.find(id);
    if (i == instances_.end()) throw ArchiveError("instance " + id + " is not in the archive");
    return i->second;
}

std::string MemoryArchive::addImage(const std::string& sopInstanceUid) {
    Instance i;
    i.facts.sopInstanceUid = sopInstanceUid;
    i.bytes = "IMAGE";
    return add(std::move(i));
}

std::string MemoryArchive::addSegmentation(const std::string& sopInstanceUid, const std::string& imageUid,
                                           const std::string& bytes) {
    Instance i;
    i.facts.sopInstanceUid = sopInstanceUid;
    i.facts.segmentation = true;
    i.facts.segmentedImages = {imageUid};
    i.bytes = bytes;
    return add(std::move(i));
}

std::string MemoryArchive::addObject(const std::string& sopInstanceUid) {
    return store(kObjectPrefix + sopInstanceUid).id;
}

int MemoryArchive::countOf(const std::string& sopInstanceUid) const {
    std::lock_guard<std::mutex> lock(mutex_);
    int n = 0;
    for (const auto& [id, i] : instances_) n += i.facts.sopInstanceUid == sopInstanceUid;
    return n;
}

void MemoryArchive::putState(const std::string& id, const std::string& state) {
    setState(id, state);
}

size_t MemoryArchive::instances() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return instances_.size();
}

InstanceFacts MemoryArchive::facts(const std::string& id) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return at(id).facts;
}

ArchiveInstance MemoryArchive::fetch(const std::string& id) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return {id, std::make_shared<const std::string>(at(id).bytes)};
}

std::string MemoryArchive::studyOf(const std::string& id) const {
    std::lock_guard<std::mutex> lock(mutex_);
    at(id);
    return kStudy;
}

std::optional<std::string> MemoryArchive::find(const std::string& sopInstanceUid) const {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& [id, i] : instances_)
        if (i.facts.sopInstanceUid == sopInstanceUid) return id;
    return std::nullopt;
}

std::vector<std::string> MemoryArchive::segmentations() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> ids;
    for (const auto& [id, i] : instances_)
        if (i.facts.segmentation) ids.push_back(id);
    return ids;
}

StoredInstance MemoryArchive::store(const std::string& dicomFile) const {
    const std::string prefix(kObjectPrefix);
    if (dicomFile.compare(0, prefix.size(), prefix) != 0) throw ArchiveError("not an object of the engine's");
    Instance i;
    i.facts.sopInstanceUid = dicomFile.substr(prefix.size());
    i.bytes = dicomFile;
    return {add(std::move(i)), kStudy};
}

void MemoryArchive::remove(const std::string& id) const {
    std::lock_guard<std::mutex> lock(mutex_);
    instances_.erase(id);
}

std::optional<std::string> MemoryArchive::state(const std::string& id) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return at(id).state;
}

void MemoryArchive::setState(const std::string& id, const std::string& state) const {
    std::lock_guard<std::mutex> lock(mutex_);
    instances_.at(id).state = state;
}

void MemoryArchive::clearState(const std::string& id) const {
    std::lock_guard<std::mutex> lock(mutex_);
    instances_.at(id).state.reset();
}

GateRun CountingEngine::run(const ArchiveInstance&, const ArchiveInstance& segmentation, const OwnUids* uids) const {
    std::unique_lock<std::mutex> lock(mutex_);
    ++runs_[segmentation.id];
    ++waiting_;
    changed_.notify_all();
    changed_.wait(lock, [&] { return !held_; });
    --waiting_;
    if (*segmentation.bytes == kBadBytes) throw orbelin_gate::InputError("the segmentation gives no frames");
    GateRun run;
    run.json = "[]";
    if (uids)
        for (const ObjectUids* object : {&uids->report, &uids->presentationState})
            run.objects.push_back(kObjectPrefix + object->instance);
    return run;
}

int CountingEngine::runsOf(const std::string& segmentationId) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto n = runs_.find(segmentationId);
    return n == runs_.end() ? 0 : n->second;
}

int CountingEngine::runs() const {
    std::lock_guard<std::mutex> lock(mutex_);
    int n = 0;
    for (const auto& [id, count] : runs_) n += count;
    return n;
}

void CountingEngine::hold() {
    std::lock_guard<std::mutex> lock(mutex_);
    held_ = true;
}

void CountingEngine::letGo() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        held_ = false;
    }
    changed_.notify_all();
}

bool CountingEngine::waiting() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return waiting_ > 0;
}

}  // namespace archive_test
