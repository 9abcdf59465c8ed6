#include "core/min_area_rect.h"

#include <opencv2/imgproc.hpp>

#include <stdexcept>

namespace orbelin {

cv::RotatedRect minAreaRectOf(const std::vector<cv::Point>& points) {
    if (points.empty()) throw std::invalid_argument("minimum-area rectangle of an empty point set");
    return cv::minAreaRect(points);
}

}  // namespace orbelin
