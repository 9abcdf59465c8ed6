#include "core/contour_moments.h"

#include <cfloat>
#include <cmath>
#include <cstddef>

namespace orbelin {

FirstMoments firstMomentsOf(const std::vector<cv::Point>& contour) {
    FirstMoments m;
    if (contour.empty()) return m;
    // Each segment from the previous point adds its cross product, and that
    // times the sums of its ends' coordinates: twice the area, six times the
    // first moments.
    double a00 = 0.0, a10 = 0.0, a01 = 0.0;
    double xPrevious = contour.back().x, yPrevious = contour.back().y;
    for (const cv::Point& p : contour) {
        const double x = p.x, y = p.y;
        const double cross = xPrevious * y - x * yPrevious;
        a00 += cross;
        a10 += cross * (xPrevious + x);
        a01 += cross * (yPrevious + y);
        xPrevious = x;
        yPrevious = y;
    }
    if (std::fabs(a00) > FLT_EPSILON) {
        // The literals are OpenCV's; the sign makes the area positive for
        // either direction of travel.
        const double half = a00 > 0 ? 0.5 : -0.5;
        const double sixth = a00 > 0 ? 0.16666666666666666666666666666667 : -0.16666666666666666666666666666667;
        m.m00 = a00 * half;
        m.m10 = a10 * sixth;
        m.m01 = a01 * sixth;
    }
    return m;
}

}  // namespace orbelin
