#pragma once
// The structures of one frame, laid out as the exported function reads them.
#include "gate/common/input_facts.h"
#include "orbelin.h"

#include <vector>

namespace orbelin_gate {

// Where a frame's pixel size (cm per pixel) came from.
enum class SpacingSource { Option, UltrasoundRegion, PixelSpacing, ImagerPixelSpacing, Structures };

// As the JSON names it: "option", "ultrasound region", "pixel spacing",
// "imager pixel spacing" or "structures".
const char* spacingSourceName(SpacingSource source);

struct FrameStructures {
    std::vector<SegmentRecord> records;
    std::vector<OutlinePoint> points;  // every record's points, in record order
    double pixelSpacing = 0.0;
    InputFacts facts;
    SpacingSource spacingSource = SpacingSource::Option;
};

}  // namespace orbelin_gate
