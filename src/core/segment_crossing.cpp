#include "core/segment_crossing.h"

#include "core/crossing_regions.h"
#include "core/drawable_segment.h"
#include "core/thick_line_raster.h"
#include "core/thick_line_reach.h"
#include "core/zeroed_bytes.h"

#include <opencv2/core.hpp>

#include <cstdint>
#include <vector>

namespace orbelin {

namespace {

// Bytes of the two layers of a crossing held on the stack.
constexpr size_t kLayersOnStack = 2048;

}  // namespace

void segmentCrossing(cv::Size frame, const cv::Point& aFrom, const cv::Point& aTo,
                     const cv::Point& bFrom, const cv::Point& bTo, cv::Point& result) {
    // Ends beyond the drawing bound are never handed here (see crossingOf):
    // OpenCV cannot draw them into the frame, so there is no crossing to give.
    if (!insideDrawingBound({aFrom, aTo, bFrom, bTo}, frame.width, frame.height)) return;
    // Only pixels both segments set can cross, so layers covering just the
    // columns both drawings span, in the rows both reach, hold every crossing
    // region. They receive the pixels the frame-sized drawings set there.
    // Lines pass close to each other only near where they cross, so the rows
    // and columns worth tracing follow from the segments' geometry.
    const cv::Rect reach = sharedLineReach(frame, aFrom, aTo, bFrom, bTo);
    if (reach.empty()) return;
    const cv::Rect area = sharedExtent(thickLineExtents(frame, reach, aFrom, aTo),
                                       thickLineExtents(frame, reach, bFrom, bTo));
    if (area.empty()) return;
    // Both layers in one zeroed block, A's pixels before B's.
    const size_t layerSize = static_cast<size_t>(area.width) * static_cast<size_t>(area.height);
    ZeroedBytes<kLayersOnStack> layers(2 * layerSize);
    cv::Mat layerA(area.size(), CV_8UC1, layers.data());
    cv::Mat layerB(area.size(), CV_8UC1, layers.data() + layerSize);
    drawThickLine(layerA, area.tl(), frame, aFrom, aTo, kLayerValue);
    drawThickLine(layerB, area.tl(), frame, bFrom, bTo, kLayerValue);
    const std::vector<cv::Point> centres = crossingRegionCentres(layerA, layerB, area.tl());
    if (centres.size() == 1) result = centres.front();
}

cv::Point crossingOf(cv::Size frame, cv::Point2f aFrom, cv::Point2f aTo, cv::Point2f bFrom,
                     cv::Point2f bTo) {
    cv::Point crossing(0, 0);
    const auto a = drawableSegment(aFrom, aTo, frame.width, frame.height);
    const auto b = drawableSegment(bFrom, bTo, frame.width, frame.height);
    if (a && b) segmentCrossing(frame, a->first, a->second, b->first, b->second, crossing);
    return crossing;
}

}  // namespace orbelin
