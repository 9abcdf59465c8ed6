#pragma once
// An archive in memory for the workers' tests, standing for Orthanc's: its
// instances, their facts and states, and the storage callback, called for
// every instance stored (the workers' own objects included), as Orthanc's
// is. The engine beside it stands for the tool: it counts its runs per
// segmentation and makes one object per identifier it is given.
#include "archive_plugin/archive.h"
#include "archive_plugin/gate_engine.h"

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>

namespace archive_test {

using namespace orbelin_archive;

class MemoryArchive : public Archive {
public:
    // Instances as Orthanc gets them; each returns the identifier.
    std::string addImage(const std::string& sopInstanceUid);
    std::string addSegmentation(const std::string& sopInstanceUid, const std::string& imageUid,
                                const std::string& bytes = "SEG");
    // An object of the SOP Instance UID, as if stored by someone.
    std::string addObject(const std::string& sopInstanceUid);

    // Orthanc's storage callback; none until set.
    std::function<void(const std::string&)> onStored;

    // The instances of that SOP Instance UID (Orthanc holds one at most).
    int countOf(const std::string& sopInstanceUid) const;
    void putState(const std::string& id, const std::string& state);
    size_t instances() const;

    InstanceFacts facts(const std::string& id) const override;
    ArchiveInstance fetch(const std::string& id) const override;
    std::string studyOf(const std::string& id) const override;
    std::optional<std::string> find(const std::string& sopInstanceUid) const override;
    std::vector<std::string> segmentations() const override;
    StoredInstance store(const std::string& dicomFile) const override;
    void remove(const std::string& id) const override;
    std::optional<std::string> state(const std::string& id) const override;
    void setState(const std::string& id, const std::string& state) const override;
    void clearState(const std::string& id) const override;
    void log(Severity, const std::string&) const override {}

private:
    struct Instance {
        InstanceFacts facts;
        std::string bytes;
        std::optional<std::string> state;
    };
    std::string add(Instance instance) const;
    const Instance& at(const std::string& id) const;

    mutable std::mutex mutex_;
    mutable std::map<std::string, Instance> instances_;
    mutable int next_ = 0;
};

class CountingEngine : public GateEngine {
public:
    // A segmentation whose bytes are these is refused as the tool refuses a bad file.
    static constexpr const char* kBadBytes = "BAD";

    GateRun run(const ArchiveInstance& image, const ArchiveInstance& segmentation,
                const OwnUids* uids) const override;

    int runsOf(const std::string& segmentationId) const;
    int runs() const;
    // While held, every run waits in the engine (as a long loop would) until let go.
    void hold();
    void letGo();
    // Whether a run is waiting in the engine now.
    bool waiting() const;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    mutable std::map<std::string, int> runs_;
    bool held_ = false;
    mutable int waiting_ = 0;
};

}  // namespace archive_test
