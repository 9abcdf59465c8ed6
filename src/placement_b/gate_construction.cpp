#include "core/angles.h"
#include "core/drawable_segment.h"
#include "core/min_area_rect.h"
#include "core/truncation.h"
#include "entry/gate_locator.h"
#include "placement_b/outline_crossing.h"

#include <opencv2/core.hpp>

#include <cmath>

namespace orbelin {

bool GateLocator::constructGateB(cv::Point q, const cv::RotatedRect& wall, float kA, float bA,
                                 float spacing, GatePlacement* placement) {
    // An upright wall rectangle (angle exactly 90) has no centre line that
    // crosses its side; the leaflet then gives the second point.
    const float t2 = tanOfDegrees(90.0f - wall.angle);
    if (t2 == 0.0f) return leafletRoute(q, spacing, placement);
    return wallRoute(wall, t2, kA, bA, spacing, placement);
}

bool GateLocator::leafletRoute(cv::Point q, float spacing, GatePlacement* placement) {
    note(trace, "method B: leaflet route");
    const cv::RotatedRect leaflet = minAreaRectOf(contours[kMitralLeafletAnteriorName]);
    cv::Point2f d[4];
    leaflet.points(d);
    const float tM = tanOfDegrees(leaflet.angle);
    const float bM = d[1].y - tM * d[1].x;

    const auto w = static_cast<float>(imageWidth);
    cv::Point i(0, 0);
    if (const auto segment = drawableSegment({0.0f, bM}, {w, w * tM + bM}, imageWidth, imageHeight)) {
        const cv::Mat mask = cv::Mat::zeros(imageHeight, imageWidth, CV_8UC1);
        outlineCrossing(mask, segment->first, segment->second, contours[kAorticSinusWallName], i);
    }
    if (i == cv::Point(0, 0)) {
        note(trace, "method B: the leaflet line does not cross the wall outline exactly twice");
        return false;
    }

    const auto n = gateDistancePixels(spacing);
    if (!n) {
        note(trace, "method B: the gate distance has no pixel value");
        return false;
    }
    // Both points lie in the frame, so their sums and differences fit in 64 bits
    // and the halves in 32.
    const int64_t dy = static_cast<int64_t>(i.y) - q.y;
    const int64_t dx = static_cast<int64_t>(i.x) - q.x;
    const auto mx = static_cast<int32_t>((static_cast<int64_t>(i.x) + q.x) / 2);
    const auto my = static_cast<int32_t>((static_cast<int64_t>(i.y) + q.y) / 2);
    if (dx == 0) {
        // The bisector is horizontal and the step along it has no x extent.
        placement->x = mx;
        placement->y = my;
        return true;
    }
    // The bisector's slope comes from an integer quotient of the differences.
    const int64_t quotient = dy / dx;
    if (quotient == 0) {
        note(trace, "method B: the bisector is vertical; no row can be formed");
        return false;
    }
    const auto k = static_cast<float>(quotient);
    const float kP = -1.0f / k;
    const float bP = static_cast<float>(my) - static_cast<float>(mx) * kP;
    const float s = std::sin(std::atan(kP));
    const auto x = truncateToInt32(static_cast<float>(mx) - static_cast<float>(*n) * s);
    if (!x) return false;
    const auto y = truncateToInt32(bP - (1.0f / k) * static_cast<float>(*x));
    if (!y) return false;
    placement->x = *x;
    placement->y = *y;
    return true;
}

bool GateLocator::wallRoute(const cv::RotatedRect& wall, float t2, float kA, float bA,
                            float spacing, GatePlacement* placement) {
    note(trace, "method B: wall route");
    const float bC = wall.center.y - wall.center.x * t2;
    const auto w = static_cast<float>(imageWidth);
    const cv::Point r = crossingOf({0.0f, bC}, {w, w * t2 + bC}, {0.0f, bA}, {w, w * kA + bA});
    if (r == cv::Point(0, 0)) {
        note(trace, "method B: the wall's centre line does not cross the wall line inside the frame");
        return false;
    }
    const float kR = -1.0f / kA;
    const float bR = static_cast<float>(r.y) - static_cast<float>(r.x) * kR;
    const auto n = gateDistancePixels(spacing);
    if (!n) {
        note(trace, "method B: the gate distance has no pixel value");
        return false;
    }
    const double nd = *n;
    const double kRd = kR;
    const double d = std::sqrt(nd * nd / (kRd * kRd + 1.0));
    const auto x = truncateToInt32(static_cast<double>(r.x) - d);
    if (!x) return false;
    const auto y = truncateToInt32(bR - (1.0f / kA) * static_cast<float>(*x));
    if (!y) return false;
    placement->x = *x;
    placement->y = *y;
    return true;
}

}  // namespace orbelin
