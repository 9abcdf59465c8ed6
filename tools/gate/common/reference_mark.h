#pragma once
// The gate a sonographer set on a frame, that a placed gate is measured
// against when the run evaluates.
#include "gate/common/frame_findings.h"

#include <optional>
#include <string>

namespace orbelin_gate {

struct ReferenceMark {
    std::optional<PixelPoint> at;  // in the frame's pixels; none: nothing to compare with
    std::string source;            // "capture" or "reference file", when there is one
    std::string whyNone;           // why there is none
};

}  // namespace orbelin_gate
