#pragma once
// The gate's x and y (mm) and the score over a recording, in one picture,
// with the frames that were not placed or refused marked.
#include "gate/common/results.h"

#include <opencv2/core/mat.hpp>

#include <vector>

namespace orbelin_gate {

cv::Mat drawCinePlot(const std::vector<CinePoint>& points);

}  // namespace orbelin_gate
