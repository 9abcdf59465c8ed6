#pragma once
// One frame through the library: the exported function for the result, the
// assessment's explanation (the internal entry with a trace) for the words.
#include "assess/explanation.h"
#include "gate/inputs/structures_input.h"
#include "orbelin.h"

#include <opencv2/core/mat.hpp>

namespace orbelin_gate {

struct GateResult {
    bool accepted = false;
    bool placed = false;  // x and y were written
    bool scored = false;  // score was written
    GatePlacement placement{};
};

// outcome, reason and the call's trace, worded as every interface words them.
using Explanation = orbelin_assess::Explanation;

GateResult callLibrary(const cv::Mat& frame, const FrameStructures& structures);
Explanation explainCall(const cv::Mat& frame, const FrameStructures& structures);

}  // namespace orbelin_gate
