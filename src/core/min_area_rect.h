#pragma once
#include <opencv2/core/types.hpp>

#include <optional>
#include <vector>

namespace orbelin {

// cv::minAreaRect of a structure's point set. An empty set has no rectangle,
// and neither has a set reaching beyond ±2^30, whose coordinate differences
// OpenCV's convex hull could not hold in 32 bits: both are errors of the call,
// raised here whatever OpenCV itself would do.
cv::RotatedRect minAreaRectOf(const std::vector<cv::Point>& points);

// minAreaRectOf(points) measured into `measured` when it holds none yet: the
// steps of one call that need the same outline's rectangle share one slot.
const cv::RotatedRect& minAreaRectOnce(std::optional<cv::RotatedRect>& measured,
                                       const std::vector<cv::Point>& points);

}  // namespace orbelin
