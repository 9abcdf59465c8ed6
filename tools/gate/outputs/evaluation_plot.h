#pragma once
// The evaluation in one picture: each frame's error against the
// sonographer's gate, frames with no gate marked, and the gates scattered
// around the sonographer's (across and along the beam) with rings at 2, 3
// and 5 mm.
#include "gate/common/results.h"

#include <opencv2/core/mat.hpp>

#include <string>
#include <vector>

namespace orbelin_gate {

// `title` names what was evaluated.
cv::Mat drawEvaluationPlot(const std::vector<FrameEvaluation>& frames, const std::string& title);

}  // namespace orbelin_gate
