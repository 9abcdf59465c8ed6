#include "core/crossing_regions.h"
#include "core/drawable_segment.h"
#include "entry/gate_locator.h"

#include <opencv2/imgproc.hpp>

namespace orbelin {

void GateLocator::segmentCrossing(const cv::Point& aFrom, const cv::Point& aTo,
                                  const cv::Point& bFrom, const cv::Point& bTo,
                                  cv::Point& result) const {
    // Ends beyond the drawing bound are never handed here (see crossingOf);
    // OpenCV could not draw them.
    if (!insideDrawingBound({aFrom, aTo, bFrom, bTo}, imageWidth, imageHeight)) return;
    // Only pixels both segments can touch can cross. Drawing is the same under
    // a shift by whole pixels, so layers covering just that part of the frame
    // hold exactly the pixels frame-sized layers would.
    const cv::Rect area = cv::Rect(0, 0, imageWidth, imageHeight) & segmentReach(aFrom, aTo) &
                          segmentReach(bFrom, bTo);
    if (area.empty()) return;
    const cv::Point shift = -area.tl();
    cv::Mat layerA = cv::Mat::zeros(area.size(), CV_8UC1);
    cv::Mat layerB = cv::Mat::zeros(area.size(), CV_8UC1);
    cv::line(layerA, aFrom + shift, aTo + shift, cv::Scalar(kLayerValue), kLayerThickness,
             cv::LINE_8, 0);
    cv::line(layerB, bFrom + shift, bTo + shift, cv::Scalar(kLayerValue), kLayerThickness,
             cv::LINE_8, 0);
    const std::vector<cv::Point> centres = crossingRegionCentres(layerA, layerB, area.tl());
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
