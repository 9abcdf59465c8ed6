#pragma once
// The archive as the worker and the routes use it: instances by Orthanc's
// identifiers, found, fetched, stored and removed, and the state kept on a
// segmentation. Orthanc's REST API gives it in the plugin (orthanc_archive.h);
// a test gives one in memory. Every call may throw ArchiveError.
#include "archive_plugin/instance_facts.h"

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace orbelin_archive {

struct ArchiveError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The plugin cannot take the work now (too much waits, Orthanc is stopping,
// a worker has the object in hand): try again later.
struct BusyError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct ArchiveInstance {
    std::string id;                            // Orthanc's identifier, which names it in the JSON and in complaints
    std::shared_ptr<const std::string> bytes;  // the DICOM file
};

struct StoredInstance {
    std::string id, study;  // Orthanc's identifiers of the instance and its study
};

enum class Severity { Info, Warning, Error };

class Archive {
public:
    virtual ~Archive() = default;

    // Throws ArchiveError when the instance is not in the archive.
    virtual InstanceFacts facts(const std::string& id) const = 0;
    virtual ArchiveInstance fetch(const std::string& id) const = 0;
    virtual std::string studyOf(const std::string& id) const = 0;
    // Orthanc's identifier of the instance of that SOP Instance UID, if it holds one.
    virtual std::optional<std::string> find(const std::string& sopInstanceUid) const = 0;
    // The identifiers of every segmentation in the archive.
    virtual std::vector<std::string> segmentations() const = 0;
    // Storing a SOP Instance UID the archive holds already leaves the one it holds.
    virtual StoredInstance store(const std::string& dicomFile) const = 0;
    virtual void remove(const std::string& id) const = 0;

    // The state the plugin recorded on an instance; nothing before the first.
    virtual std::optional<std::string> state(const std::string& id) const = 0;
    virtual void setState(const std::string& id, const std::string& state) const = 0;
    virtual void clearState(const std::string& id) const = 0;

    virtual void log(Severity severity, const std::string& message) const = 0;
};

}  // namespace orbelin_archive
