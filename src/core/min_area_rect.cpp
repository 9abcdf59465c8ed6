#include "core/min_area_rect.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <stdexcept>

namespace orbelin {

namespace {

constexpr int kLargestCoordinate = 1 << 30;

bool withinHullRange(const cv::Point& p) {
    return p.x > -kLargestCoordinate && p.x < kLargestCoordinate && p.y > -kLargestCoordinate &&
           p.y < kLargestCoordinate;
}

}  // namespace

cv::RotatedRect minAreaRectOf(const std::vector<cv::Point>& points) {
    if (points.empty()) throw std::invalid_argument("minimum-area rectangle of an empty point set");
    if (!std::all_of(points.begin(), points.end(), withinHullRange))
        throw std::out_of_range("minimum-area rectangle of points beyond 2^30");
    return cv::minAreaRect(points);
}

const cv::RotatedRect& minAreaRectOnce(std::optional<cv::RotatedRect>& measured,
                                       const std::vector<cv::Point>& points) {
    if (!measured) measured = minAreaRectOf(points);
    return *measured;
}

}  // namespace orbelin
