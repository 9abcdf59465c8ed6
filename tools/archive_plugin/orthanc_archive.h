#pragma once
// The archive of the Orthanc the plugin runs in, through its REST API.
#include "archive_plugin/archive.h"
#include "archive_plugin/archive_api.h"

namespace orbelin_archive {

// The user metadata (declared in Orthanc's "UserMetadata") that records on a
// segmentation what became of it, so that it is never processed twice, a
// restart of Orthanc included.
constexpr char kStateMetadata[] = "OrbelinGate";

class OrthancArchive : public Archive {
public:
    explicit OrthancArchive(const ArchiveApi& api) : api_(api) {}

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
    void log(Severity severity, const std::string& message) const override;

private:
    const ArchiveApi& api_;
};

}  // namespace orbelin_archive
