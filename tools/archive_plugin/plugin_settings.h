#pragma once
// The plugin's part of Orthanc's configuration:
//   "UserMetadata": {"OrbelinGate": 4242}     (required: where a segmentation's state is kept)
//   "Orbelin": {"QueueCapacity": 1024,        (optional)
//               "Workers": 1,                (optional: segmentations done at once)
//               "Sensitivity": false}        (optional: each placed gate tried with the
//                                             outlines changed by a pixel, as --sensitivity)
#include "archive_plugin/archive_api.h"

#include <cstddef>
#include <string>

namespace orbelin_archive {

struct PluginSettings {
    size_t queueCapacity = 1024;
    unsigned workers = 1;
    // About 20 more library calls a placed frame: off unless asked for.
    bool sensitivity = false;
    // Why segmentations cannot be processed as they arrive; empty when they can.
    std::string problem;
};

// Throws ArchiveError when Orthanc gives no configuration to read.
PluginSettings readSettings(const ArchiveApi& api);

}  // namespace orbelin_archive
