#pragma once
// The tool's work as the plugin asks for it: an image and its segmentation,
// both as the archive holds them (DICOM files in memory), to the JSON the
// command line prints for them and the report and presentation state to
// store beside them.
#include "archive_plugin/instance_facts.h"

#include <memory>
#include <string>
#include <vector>

namespace orbelin_archive {

struct ArchiveInstance {
    std::string id;     // Orthanc's identifier, which names it in the JSON and in complaints
    std::shared_ptr<const std::string> bytes;  // the DICOM file
};

struct GateRun {
    std::string json;                  // a loop's lines and summary as one array; a frame's line
    std::vector<std::string> objects;  // DICOM files, when asked for
};

class GateEngine {
public:
    virtual ~GateEngine() = default;
    // Throws orbelin_gate::InputError when either object cannot be read or
    // the segmentation is not of the image.
    virtual GateRun run(const ArchiveInstance& image, const ArchiveInstance& segmentation, bool withObjects) const = 0;
    // Whether the instance carries the mark of the objects run() writes.
    virtual bool wroteIt(const InstanceFacts& facts) const = 0;
};

}  // namespace orbelin_archive
