#include "core/angles.h"
#include "core/min_area_rect.h"
#include "entry/contains_all.h"
#include "entry/gate_locator.h"

namespace orbelin {

namespace {

// Offset of the gate from the outflow tract's rectangle centre, in pixels.
constexpr float kTractOffsetX = 2.0f;
constexpr float kTractOffsetY = 3.0f;

}  // namespace

bool GateLocator::placeMethodB(RecordMap newSegments, Labels newLabels, LabelNames newLabelNames,
                               NamedContours newContours, int32_t width, int32_t height,
                               GatePlacement* placement, bool active, float spacing) {
    methodBActive = active;
    load(std::move(newSegments), std::move(newLabels), std::move(newLabelNames),
         std::move(newContours), width, height);

    if (containsAll(labels, {kOutflowTract}, structureCount, 1))
        return outflowTractWay(cv::Point2f(kTractOffsetX, kTractOffsetY), placement);
    if (!containsAll(labels, {kMitralLeafletAnterior, kAorticSinusWall, kBasalAnteriorSeptum},
                     structureCount, 3)) {
        noteStop(trace, "method B: the septum way needs labels 2, 4 and 6");
        return false;
    }
    takeWay(trace, "septum way");
    const cv::RotatedRect septum = minAreaRectOf(contours[kBasalAnteriorSeptumName]);
    const cv::RotatedRect wall = minAreaRectOf(contours[kAorticSinusWallName]);
    cv::Point2f c[4];
    wall.points(c);

    // The septum line runs through its rectangle's centre along the rectangle's
    // angle; with a slope of exactly 0 it is the horizontal through the centre,
    // which is what the intercept formula gives.
    const float tS = tanOfDegrees(septum.angle);
    const float bS = septum.center.y - septum.center.x * tS;

    if (c[0].x == c[1].x || c[0].y == c[1].y) {
        noteStop(trace, "method B: the wall side is vertical or horizontal; the position is left to the caller");
        return true;
    }
    const float kA = (c[0].y - c[1].y) / (c[0].x - c[1].x);
    const float bA = c[1].y - kA * c[1].x;

    const auto w = static_cast<float>(imageWidth);
    const cv::Point q = crossingOf({0.0f, bS}, {w, w * tS + bS}, {0.0f, bA}, {w, w * kA + bA});
    if (q == cv::Point(0, 0)) {
        noteStop(trace, "method B: the septum line does not cross the wall line inside the frame");
        return false;
    }
    return constructGateB(q, wall, kA, bA, spacing, placement);
}

}  // namespace orbelin
