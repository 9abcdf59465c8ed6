#pragma once
// The structures of one frame, laid out as the exported function reads them.
#include "orbelin.h"

#include <opencv2/core/types.hpp>

#include <optional>
#include <string>
#include <vector>

namespace orbelin_gate {

struct FrameStructures {
    std::vector<SegmentRecord> records;
    std::vector<OutlinePoint> points;  // every record's points, in record order
    double pixelSpacing = 0.0;
};

// Reads a structures file: JSON when its name ends in .json or no image
// reader knows it, a label map otherwise. `spacingOption` (--pixel-spacing)
// overrides a JSON file's pixel_spacing and is required for a label map.
// Throws InputError for anything the tool cannot turn into records.
FrameStructures readStructures(const std::string& path, cv::Size frameSize,
                               std::optional<double> spacingOption);

FrameStructures structuresFromJson(const std::string& text, std::optional<double> spacingOption);
FrameStructures structuresFromLabelMap(const std::string& path, cv::Size frameSize,
                                       double pixelSpacing);

}  // namespace orbelin_gate
