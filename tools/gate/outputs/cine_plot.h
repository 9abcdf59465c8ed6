#pragma once
// The gate's x and y (mm) and the score over a recording, in one picture,
// with the frames that were not placed or refused marked, under a title
// naming the recording and its pixel size.
#include "gate/common/results.h"

#include <opencv2/core/mat.hpp>

#include <string>
#include <vector>

namespace orbelin_gate {

// `file` names the recording in the title. The score axis runs from 0 to
// the score's maximum unless `fitScore`, which fits it to the scores.
cv::Mat drawCinePlot(const std::vector<FramePoint>& points, const std::string& file, bool fitScore);

}  // namespace orbelin_gate
