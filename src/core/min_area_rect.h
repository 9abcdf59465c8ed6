#pragma once
#include <opencv2/core/types.hpp>

#include <vector>

namespace orbelin {

// cv::minAreaRect of a structure's point set. An empty set has no rectangle:
// that is an error of the call, raised here whatever OpenCV itself would do.
cv::RotatedRect minAreaRectOf(const std::vector<cv::Point>& points);

}  // namespace orbelin
