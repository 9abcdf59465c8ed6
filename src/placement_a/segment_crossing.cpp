#include "core/crossing_regions.h"
#include "core/drawable_segment.h"
#include "entry/gate_locator.h"

#include <opencv2/imgproc.hpp>

namespace orbelin {

void GateLocator::segmentCrossing(const cv::Point& aFrom, const cv::Point& aTo,
                                  const cv::Point& bFrom, const cv::Point& bTo,
                                  cv::Point& result) const {
    cv::Mat layerA = cv::Mat::zeros(imageHeight, imageWidth, CV_8UC1);
    cv::Mat layerB = cv::Mat::zeros(imageHeight, imageWidth, CV_8UC1);
    cv::line(layerA, aFrom, aTo, cv::Scalar(kLayerValue), kLayerThickness, cv::LINE_8, 0);
    cv::line(layerB, bFrom, bTo, cv::Scalar(kLayerValue), kLayerThickness, cv::LINE_8, 0);
    const std::vector<cv::Point> centres = crossingRegionCentres(layerA, layerB);
    if (centres.size() == 1) result = centres.front();
}

cv::Point GateLocator::crossingOf(cv::Point2f aFrom, cv::Point2f aTo, cv::Point2f bFrom,
                                  cv::Point2f bTo) const {
    cv::Point crossing(0, 0);
    const auto a = drawableSegment(aFrom, aTo, imageWidth, imageHeight);
    const auto b = drawableSegment(bFrom, bTo, imageWidth, imageHeight);
    if (a && b) segmentCrossing(a->first, a->second, b->first, b->second, crossing);
    return crossing;
}

}  // namespace orbelin
