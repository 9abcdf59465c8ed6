#include "core/angles.h"
#include "core/drawable_segment.h"
#include "core/min_area_rect.h"
#include "entry/gate_locator.h"
#include "placement_b/gate_positions.h"
#include "placement_b/outline_crossing.h"

#include <opencv2/core.hpp>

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
    takeRoute(trace, "leaflet route");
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
    // Without the second crossing there is no bisector to place the gate on.
    if (i == cv::Point(0, 0)) {
        noteStop(trace, "method B: the leaflet line does not cross the wall outline exactly twice");
        return false;
    }
    return writeGate(leafletRoutePosition(q, i, spacing), placement);
}

bool GateLocator::wallRoute(const cv::RotatedRect& wall, float t2, float kA, float bA,
                            float spacing, GatePlacement* placement) {
    takeRoute(trace, "wall route");
    const float bC = wall.center.y - wall.center.x * t2;
    const auto w = static_cast<float>(imageWidth);
    const cv::Point r = crossingOf({0.0f, bC}, {w, w * t2 + bC}, {0.0f, bA}, {w, w * kA + bA});
    if (r == cv::Point(0, 0)) {
        noteStop(trace, "method B: the wall's centre line does not cross the wall line inside the frame");
        return false;
    }
    return writeGate(wallRoutePosition(r, kA, spacing), placement);
}

}  // namespace orbelin
