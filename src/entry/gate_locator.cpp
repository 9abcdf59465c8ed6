#include "entry/gate_locator.h"

#include "core/min_area_rect.h"
#include "core/segment_crossing.h"
#include "core/truncation.h"

namespace orbelin {

void GateLocator::load(RecordMap&& newSegments, Labels&& newLabels, LabelNames&& newLabelNames,
                       NamedContours&& newContours, int32_t width, int32_t height) {
    labels = std::move(newLabels);
    contours = std::move(newContours);
    segments = std::move(newSegments);
    labelNames = std::move(newLabelNames);
    structureCount = static_cast<int32_t>(segments.size());
    imageHeight = height;
    imageWidth = width;
}

// The crossings are the frame's, so the object hands over only its size.
void GateLocator::segmentCrossing(const cv::Point& aFrom, const cv::Point& aTo,
                                  const cv::Point& bFrom, const cv::Point& bTo,
                                  cv::Point& result) const {
    orbelin::segmentCrossing({imageWidth, imageHeight}, aFrom, aTo, bFrom, bTo, result);
}

cv::Point GateLocator::crossingOf(cv::Point2f aFrom, cv::Point2f aTo, cv::Point2f bFrom,
                                  cv::Point2f bTo) const {
    return orbelin::crossingOf({imageWidth, imageHeight}, aFrom, aTo, bFrom, bTo);
}

bool GateLocator::outflowTractWay(cv::Point2f offset, GatePlacement* placement) {
    constexpr int32_t kLeastStructures = 3;
    if (structureCount < kLeastStructures) {
        noteMethodStop(trace, "too few structures for the outflow-tract way");
        return false;
    }
    takeWay(trace, "outflow-tract way");
    const cv::RotatedRect r = minAreaRectOnce(tractRect, contours[kOutflowTractName]);
    return writeGate(truncatedPosition(r.center.x + offset.x, r.center.y + offset.y), placement);
}

bool GateLocator::writeGate(const std::optional<cv::Point>& position, GatePlacement* placement) {
    if (!position) {
        noteMethodStop(trace, "the position has no pixel coordinates");
        return false;
    }
    placement->x = position->x;
    placement->y = position->y;
    return true;
}

// Pixel offsets of the outflow-tract ways are truncated like every position.
std::optional<cv::Point> truncatedPosition(float x, float y) {
    const auto ix = truncateToInt32(x), iy = truncateToInt32(y);
    if (!ix || !iy) return std::nullopt;
    return cv::Point(*ix, *iy);
}

std::optional<int32_t> gateDistancePixels(float pixelSpacing) {
    constexpr double kGateDistance = 0.8;
    return truncateToInt32(kGateDistance / static_cast<double>(pixelSpacing));
}

}  // namespace orbelin
