#pragma once
// One frame through the library, once: the assessment runs the library's
// entry with a trace, as the exported function runs it (the same bits), and
// checks the gate it placed; the result, the words and the checks all come
// from that one run.
#include "assess/assessment.h"
#include "gate/common/call_answer.h"
#include "gate/common/options.h"
#include "gate/inputs/structures_input.h"

#include <opencv2/core/mat.hpp>

namespace orbelin_gate {

// The exported function alone, for calls that need only the gate and no
// checks or words: the outlines changed by a pixel (--sensitivity).
GateResult exportedCall(const cv::Mat& frame, const FrameStructures& structures);

// The assessment with the settings asked for and what the input readers
// saw; measured from `held`, a fan found before in the same recording, while
// the frame fits it.
orbelin_assess::Assessment assessCall(const cv::Mat& frame, const FrameStructures& structures,
                                      const CheckSettings& settings, const orbelin_assess::Sector* held = nullptr);

}  // namespace orbelin_gate
