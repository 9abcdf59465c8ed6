#include "core/angles.h"
#include "core/min_area_rect.h"
#include "entry/contains_all.h"
#include "entry/gate_locator.h"
#include "placement_a/wall_line_position.h"

namespace orbelin {

namespace {

// Offset of the gate from the outflow tract's rectangle centre, in pixels.
constexpr float kTractOffsetX = -4.0f;
constexpr float kTractOffsetY = 5.0f;
// Keeps the wall line's slope finite for a nearly vertical wall side.
constexpr double kSlopeGuard = 0.000001;
constexpr int32_t kLeastForWallWay = 4;

}  // namespace

bool GateLocator::placeMethodA(RecordMap newSegments, Labels newLabels, LabelNames newLabelNames,
                               NamedContours newContours, int32_t width, int32_t height,
                               GatePlacement* placement, bool active) {
    load(std::move(newSegments), std::move(newLabels), std::move(newLabelNames),
         std::move(newContours), width, height);
    methodAActive = active;

    if (containsAll(labels, {kOutflowTract}, structureCount, 1))
        return outflowTractWay(cv::Point2f(kTractOffsetX, kTractOffsetY), placement);
    if (structureCount < kLeastForWallWay) {
        noteStop(trace, "method A: too few structures for the wall-line way");
        return false;
    }
    if (!containsAll(labels, {kBasalSeptum, kMitralLeafletAnterior, kAorticSinusWall},
                     structureCount, 3)) {
        noteStop(trace, "method A: the wall-line way needs labels 1, 2 and 4");
        return false;
    }
    takeWay(trace, "wall-line way");
    const cv::RotatedRect septum = minAreaRectOf(contours[kBasalSeptumName]);
    const cv::RotatedRect wall = minAreaRectOf(contours[kAorticSinusWallName]);
    cv::Point2f c[4];
    wall.points(c);
    if (c[1].x == c[2].x) {
        noteStop(trace, "method A: the wall side is vertical; the position is left to the caller");
        return true;
    }
    const float dy = c[1].y - c[2].y;
    const float dx = c[1].x - c[2].x;
    const auto k = static_cast<float>(dy / (dx + kSlopeGuard));
    const float b = c[1].y - k * c[1].x;

    if (septum.angle != 0.0f && septum.angle != 90.0f) {
        // The septum's axis runs along its rectangle's height direction.
        const float t = tanOfDegrees(90.0f - septum.angle);
        const float f = septum.center.x * t + septum.center.y;
        const auto w = static_cast<float>(imageWidth);
        const cv::Point crossing = crossingOf({0.0f, f}, {f / t, 0.0f}, {0.0f, b}, {w, w * k + b});
        if (crossing == cv::Point(0, 0)) {
            noteStop(trace, "method A: the septum axis does not cross the wall line inside the frame");
            return false;
        }
    }

    return writeGate(wallLinePosition(k, b, wall.center, pixelSpacing), placement);
}

}  // namespace orbelin
