#pragma once
// Filled polygons drawn exactly as cv::drawContours draws one contour with
// cv::FILLED and cv::LINE_8 (or cv::fillPoly with shift 0 does): the outline's
// 8-connected segments and every pixel whose centre the even-odd scan finds
// inside, in OpenCV's fixed-point arithmetic, without its per-segment setup.
#include <opencv2/core/mat.hpp>

#include <vector>

namespace orbelin {

// Draws the closed polygon through `points` (shifted by `offset`) filled with
// `value` into the CV_8UC1 `canvas`. Every shifted point must lie inside the
// canvas; throws otherwise.
void fillPolygon(cv::Mat& canvas, const std::vector<cv::Point>& points, cv::Point offset, uint8_t value);

}  // namespace orbelin
