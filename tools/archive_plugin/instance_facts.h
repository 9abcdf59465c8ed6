#pragma once
// What the plugin needs to know of an instance in the archive, read from
// Orthanc's tags of it (GET /instances/ID/simplified-tags): whether it is a
// segmentation, which images it segments, and who wrote it.
#include <set>
#include <string>

namespace orbelin_archive {

struct InstanceFacts {
    std::string sopClassUid, sopInstanceUid;
    std::string manufacturer, modelName;
    bool segmentation = false;
    // The SOP Instance UIDs of the images a segmentation's frames are derived from.
    std::set<std::string> segmentedImages;
};

// Throws orbelin_gate::InputError when the text is not Orthanc's tags of an instance.
InstanceFacts instanceFacts(const std::string& simplifiedTagsJson);

}  // namespace orbelin_archive
