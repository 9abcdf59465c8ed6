#pragma once
// A picture of one result: the frame, each structure's outline, a legend,
// the sample gate and its score, and a caption with the method and the way.
#include "gate/common/call_answer.h"
#include "gate/common/frame_structures.h"

#include <opencv2/core/mat.hpp>

#include <string>

namespace orbelin_gate {

cv::Mat drawOverlay(const cv::Mat& frame, const FrameStructures& structures, const Answer& answer);

}  // namespace orbelin_gate
