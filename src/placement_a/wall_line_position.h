#pragma once
#include <opencv2/core/types.hpp>

#include <optional>

namespace orbelin {

// Method A's gate on the wall line y = k·x + b, placed from the wall
// rectangle's centre and the gate distance n = 0.8 / pixelSpacing. None when
// a step has no pixel value.
std::optional<cv::Point> wallLinePosition(float k, float b, cv::Point2f wallCentre,
                                          float pixelSpacing);

}  // namespace orbelin
