#pragma once
// One frame through the library: the exported function for the result, the
// assessment's explanation (the internal entry with a trace) for the words.
#include "gate/common/call_answer.h"
#include "gate/inputs/structures_input.h"

#include <opencv2/core/mat.hpp>

namespace orbelin_gate {

GateResult callLibrary(const cv::Mat& frame, const FrameStructures& structures);
Explanation explainCall(const cv::Mat& frame, const FrameStructures& structures);

}  // namespace orbelin_gate
