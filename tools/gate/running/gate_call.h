#pragma once
// One frame through the library: the exported function for the result, the
// assessment (the internal entry with a trace, and the checks of the gate)
// for the words and the checks.
#include "assess/assessment.h"
#include "gate/common/call_answer.h"
#include "gate/common/options.h"
#include "gate/inputs/structures_input.h"

#include <opencv2/core/mat.hpp>

namespace orbelin_gate {

GateResult callLibrary(const cv::Mat& frame, const FrameStructures& structures);
// The assessment with the settings asked for and what the input readers saw.
orbelin_assess::Assessment assessCall(const cv::Mat& frame, const FrameStructures& structures,
                                      const CheckSettings& settings);

}  // namespace orbelin_gate
