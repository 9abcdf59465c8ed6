#pragma once
// The structures of one frame, laid out as the exported function reads them.
#include "gate/common/input_facts.h"
#include "orbelin.h"

#include <vector>

namespace orbelin_gate {

struct FrameStructures {
    std::vector<SegmentRecord> records;
    std::vector<OutlinePoint> points;  // every record's points, in record order
    double pixelSpacing = 0.0;
    InputFacts facts;
};

}  // namespace orbelin_gate
