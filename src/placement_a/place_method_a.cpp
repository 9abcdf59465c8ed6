#include "core/angles.h"
#include "core/min_area_rect.h"
#include "core/truncation.h"
#include "entry/contains_all.h"
#include "entry/gate_locator.h"

#include <cmath>

namespace orbelin {

namespace {

// Offset of the gate from the outflow tract's rectangle centre, in pixels.
constexpr float kTractOffsetX = -4.0f;
constexpr float kTractOffsetY = 5.0f;
// Keeps the wall line's slope finite for a nearly vertical wall side.
constexpr double kSlopeGuard = 0.000001;
constexpr int32_t kLeastForTractWay = 3;
constexpr int32_t kLeastForWallWay = 4;

bool writePosition(float x, float y, GatePlacement* placement) {
    const auto ix = truncateToInt32(x), iy = truncateToInt32(y);
    if (!ix || !iy) return false;
    placement->x = *ix;
    placement->y = *iy;
    return true;
}

}  // namespace

bool GateLocator::placeMethodA(RecordMap newSegments, Labels newLabels, LabelNames newLabelNames,
                               NamedContours newContours, int32_t width, int32_t height,
                               GatePlacement* placement, bool active) {
    load(std::move(newSegments), std::move(newLabels), std::move(newLabelNames),
         std::move(newContours), width, height);
    methodAActive = active;

    if (containsAll(labels, {kOutflowTract}, structureCount, 1)) {
        if (structureCount < kLeastForTractWay) {
            note(trace, "method A: too few structures for the outflow-tract way");
            return false;
        }
        note(trace, "method A: outflow-tract way");
        const cv::RotatedRect r = minAreaRectOf(contours[kOutflowTractName]);
        if (writePosition(r.center.x + kTractOffsetX, r.center.y + kTractOffsetY, placement))
            return true;
        note(trace, "method A: the position has no pixel coordinates");
        return false;
    }
    if (structureCount < kLeastForWallWay) {
        note(trace, "method A: too few structures for the wall-line way");
        return false;
    }
    if (!containsAll(labels, {kBasalSeptum, kMitralLeafletAnterior, kAorticSinusWall},
                     structureCount, 3)) {
        note(trace, "method A: the wall-line way needs labels 1, 2 and 4");
        return false;
    }
    note(trace, "method A: wall-line way");
    const cv::RotatedRect septum = minAreaRectOf(contours[kBasalSeptumName]);
    const cv::RotatedRect wall = minAreaRectOf(contours[kAorticSinusWallName]);
    cv::Point2f c[4];
    wall.points(c);
    if (c[1].x == c[2].x) {
        note(trace, "method A: the wall side is vertical; the position is left to the caller");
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
            note(trace, "method A: the septum axis does not cross the wall line inside the frame");
            return false;
        }
    }

    const auto n = gateDistancePixels(pixelSpacing);
    const auto m = truncateToInt32(b - wall.center.y);
    if (!n || !m) {
        note(trace, "method A: the gate distance has no pixel value");
        return false;
    }
    const double kd = k;
    const double bigK = kd * kd + 1.0;
    const double q1Base = static_cast<double>(*n) * static_cast<double>(*n) -
                          static_cast<double>(wall.center.x) - static_cast<double>(*m);
    const double q1 = q1Base * q1Base;
    const float q2Base = static_cast<float>(*m) * k - wall.center.x;
    const double q2 = static_cast<double>(q2Base) * static_cast<double>(q2Base);
    const auto d = static_cast<float>(bigK * q1 + q2);
    const float s = std::sqrt(d);
    const auto x = truncateToInt32(static_cast<double>(s - 2.0f) / bigK);
    if (!x) {
        note(trace, "method A: the position has no pixel coordinates");
        return false;
    }
    const auto y = truncateToInt32(static_cast<float>(*x) * k + b);
    if (!y) {
        note(trace, "method A: the position has no pixel coordinates");
        return false;
    }
    placement->x = *x;
    placement->y = *y;
    return true;
}

}  // namespace orbelin
