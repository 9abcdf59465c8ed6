#pragma once
// Reading the structures of one frame from a file.
#include "gate/common/frame_structures.h"
#include "gate/inputs/pixel_spacing.h"

#include <opencv2/core/types.hpp>

#include <optional>
#include <string>
#include <vector>

namespace orbelin_gate {

struct LabelledMask;

// Reads a structures file: JSON when its name ends in .json or no image
// reader knows it, a label map otherwise. The pixel size is resolved from
// `spacing` and a JSON file's pixel_spacing (a label map has none).
// Throws InputError for anything the tool cannot turn into records.
FrameStructures readStructures(const std::string& path, cv::Size frameSize, const SpacingSources& spacing);

// A label map's records, or one JSON structures object's, named `where` in
// complaints, or one frame's masks of a segmentation.
FrameStructures labelMapStructures(const std::string& path, cv::Size frameSize, const SpacingSources& spacing);
FrameStructures jsonStructures(const std::string& text, const std::string& where, const SpacingSources& spacing);
FrameStructures segmentationStructures(const std::vector<LabelledMask>& masks, const std::string& path,
                                       const SpacingSources& spacing);

// One JSON structures object. `declaredSpacing` receives its pixel_spacing, if any.
FrameStructures structuresFromJson(const std::string& text, std::optional<double>& declaredSpacing);
// The records of a label map; the pixel size is left to the caller.
FrameStructures structuresFromLabelMap(const std::string& path, cv::Size frameSize);

}  // namespace orbelin_gate
