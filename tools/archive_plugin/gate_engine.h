#pragma once
// The tool's work as the plugin asks for it: an image and its segmentation,
// both as the archive holds them (DICOM files in memory), to the JSON the
// command line prints for them and the report and presentation state to
// store beside them.
#include "archive_plugin/archive.h"
#include "archive_plugin/own_objects.h"

#include <string>
#include <vector>

namespace orbelin_archive {

struct GateRun {
    std::string json;                  // a loop's lines and summary as one array; a frame's line
    std::vector<std::string> objects;  // DICOM files, when asked for: the report, then the presentation state
};

class GateEngine {
public:
    virtual ~GateEngine() = default;
    // The objects are made when `uids` names theirs. Throws
    // orbelin_gate::InputError when either object cannot be read or the
    // segmentation is not of the image.
    virtual GateRun run(const ArchiveInstance& image, const ArchiveInstance& segmentation,
                        const OwnUids* uids) const = 0;
};

}  // namespace orbelin_archive
