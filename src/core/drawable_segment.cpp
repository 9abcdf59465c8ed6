#include "core/drawable_segment.h"

#include "core/truncation.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace orbelin {

double drawingBound(int width, int height) {
    constexpr double kMinimumBound = 4194304.0;  // 2^22
    return std::max(kMinimumBound, 2.0 * std::max(width, height));
}

namespace {

// Liang–Barsky: narrows [t0, t1] to the part of the segment on the inner side
// of one edge, where p * t <= q. False when nothing is left.
bool clipEdge(double p, double q, double& t0, double& t1) {
    if (p == 0.0) return q >= 0.0;
    const double t = q / p;
    if (p < 0.0) {
        if (t > t1) return false;
        t0 = std::max(t0, t);
    } else {
        if (t < t0) return false;
        t1 = std::min(t1, t);
    }
    return true;
}

std::optional<cv::Point> truncatedPoint(double x, double y) {
    const auto ix = truncateToInt32(x);
    const auto iy = truncateToInt32(y);
    if (!ix || !iy) return std::nullopt;
    return cv::Point(*ix, *iy);
}

}  // namespace

std::optional<Segment> drawableSegment(cv::Point2f from, cv::Point2f to, int width, int height) {
    const double x0 = from.x, y0 = from.y, x1 = to.x, y1 = to.y;
    if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1))
        return std::nullopt;
    const double bound = drawingBound(width, height);
    const auto inside = [bound](double x, double y) {
        return std::abs(x) <= bound && std::abs(y) <= bound;
    };
    double t0 = 0.0, t1 = 1.0;
    const double dx = x1 - x0, dy = y1 - y0;
    if (!(inside(x0, y0) && inside(x1, y1)) &&
        !(clipEdge(-dx, x0 + bound, t0, t1) && clipEdge(dx, bound - x0, t0, t1) &&
          clipEdge(-dy, y0 + bound, t0, t1) && clipEdge(dy, bound - y0, t0, t1)))
        return std::nullopt;
    // An end inside the square stays exactly as given (t0 = 0 or t1 = 1 there).
    // A clipped end is put on the square: for ends as far out as 1e18 the
    // rounding of x0 + t·dx can leave it some pixels beyond.
    const auto onSquare = [bound](double v) { return std::clamp(v, -bound, bound); };
    auto a = t0 == 0.0 ? truncatedPoint(x0, y0)
                       : truncatedPoint(onSquare(x0 + t0 * dx), onSquare(y0 + t0 * dy));
    auto b = t1 == 1.0 ? truncatedPoint(x1, y1)
                       : truncatedPoint(onSquare(x0 + t1 * dx), onSquare(y0 + t1 * dy));
    if (!a || !b) return std::nullopt;
    return Segment(*a, *b);
}

bool insideDrawingBound(const std::vector<cv::Point>& points, int width, int height) {
    const double bound = drawingBound(width, height);
    return std::all_of(points.begin(), points.end(), [bound](const cv::Point& p) {
        return std::abs(static_cast<double>(p.x)) <= bound &&
               std::abs(static_cast<double>(p.y)) <= bound;
    });
}

}  // namespace orbelin
