#pragma once
// Instances of the archive by their identifiers: fetched, found by SOP
// Instance UID, stored. Shared by the worker and the REST routes.
#include "archive_plugin/archive_api.h"
#include "archive_plugin/gate_engine.h"
#include "archive_plugin/instance_facts.h"

#include <optional>
#include <string>

namespace orbelin_archive {

// Throws ArchiveError when the instance is not in the archive.
ArchiveInstance fetchInstance(const ArchiveApi& api, const std::string& id);
InstanceFacts fetchFacts(const ArchiveApi& api, const std::string& id);
// Orthanc's identifier of the instance of that SOP Instance UID, if it holds one.
std::optional<std::string> findInstance(const ArchiveApi& api, const std::string& sopInstanceUid);

struct StoredInstance {
    std::string id, study;  // Orthanc's identifiers of the instance and its study
};
StoredInstance storeInstance(const ArchiveApi& api, const std::string& dicomFile);
// Orthanc's identifier of the instance's study.
std::string studyOf(const ArchiveApi& api, const std::string& id);

}  // namespace orbelin_archive
