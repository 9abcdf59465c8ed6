#pragma once
// Crossings found by rasterising: two layers drawn with kLayerValue are added,
// and every region where both lie is one crossing.
#include <opencv2/core/mat.hpp>

#include <cstdint>
#include <vector>

namespace orbelin {

constexpr uint8_t kLayerValue = 100;

// The centre of each crossing region of two 8-bit layers, in the order the
// regions' contours are found: the mean of the contour's points, truncated.
// A region with a hole has a contour for its hole too. The layers' top left
// pixel lies at `origin` of the frame, and centres are in frame coordinates.
std::vector<cv::Point> crossingRegionCentres(const cv::Mat& layerA, const cv::Mat& layerB,
                                             cv::Point origin = cv::Point(0, 0));

}  // namespace orbelin
