#include "core/thick_line_reach.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace orbelin {

namespace {

// The drawing's fixed point: 16 fraction bits.
constexpr double kFixedUnit = 1.0 / 65536.0;
// Below this sine of the angle between two lines the corners of the part of
// the plane near both are left uncomputed: they lie millions of pixels away,
// and the boxes around the segments bound the reach as well.
constexpr double kLeastSine = 1e-6;
// Relative rounding allowed for a corner's coordinates, far above the few
// roundings of double precision that form them.
constexpr double kCornerRounding = 1e-14;

// Closed ranges of columns and rows, as real numbers; empty once a low end
// passes its high end.
struct Box {
    double left, right, top, bottom;

    bool empty() const { return !(left <= right && top <= bottom); }
    void narrowTo(const Box& o) {
        left = std::max(left, o.left);
        right = std::min(right, o.right);
        top = std::max(top, o.top);
        bottom = std::min(bottom, o.bottom);
    }
};

// Every point within `margin` of the segment lies in this box.
Box aroundSegment(cv::Point from, cv::Point to, double margin) {
    return {std::min<double>(from.x, to.x) - margin, std::max<double>(from.x, to.x) + margin,
            std::min<double>(from.y, to.y) - margin, std::max<double>(from.y, to.y) + margin};
}

// The points p within `margin` of the line through a segment: lo <= n·p <= hi,
// n the line's unit normal.
struct Band {
    double nx, ny, lo, hi;
};

// None for a segment that is a point: it has no line.
std::optional<Band> bandAround(cv::Point from, cv::Point to, double margin) {
    const double dx = static_cast<double>(to.x) - from.x, dy = static_cast<double>(to.y) - from.y;
    const double length = std::hypot(dx, dy);
    if (length == 0.0) return std::nullopt;
    const double nx = -dy / length, ny = dx / length;
    const double c = nx * from.x + ny * from.y;
    return Band{nx, ny, c - margin, c + margin};
}

// The box around the parallelogram where two bands meet; none for lines too
// close to parallel.
std::optional<Box> whereBandsMeet(const Band& a, const Band& b) {
    const double det = a.nx * b.ny - a.ny * b.nx;
    if (!(std::abs(det) >= kLeastSine)) return std::nullopt;
    Box box{INFINITY, -INFINITY, INFINITY, -INFINITY};
    for (const double sa : {a.lo, a.hi}) {
        for (const double sb : {b.lo, b.hi}) {
            const double x = (sa * b.ny - sb * a.ny) / det, y = (a.nx * sb - b.nx * sa) / det;
            box.left = std::min(box.left, x);
            box.right = std::max(box.right, x);
            box.top = std::min(box.top, y);
            box.bottom = std::max(box.bottom, y);
        }
    }
    const double slack = (std::max(std::abs(a.lo), std::abs(a.hi)) +
                          std::max(std::abs(b.lo), std::abs(b.hi))) *
                         kCornerRounding / std::abs(det);
    return Box{box.left - slack, box.right + slack, box.top - slack, box.bottom + slack};
}

}  // namespace

double thickLineDeviation(cv::Size frame, cv::Point from, cv::Point to) {
    // The polygon's sides lie a pixel from the segment; an edge's pixels lie
    // within 1.2 pixels of the side they step along, a filled run's ends
    // within a pixel of the polygon, a cap's pixels a pixel from its end.
    constexpr double kNear = 4.0;
    // The fixed-point steps drift: by less than 1.5 units per filled row,
    // rows being walked from the polygon's top (far outside the frame for a
    // far end), and by less than a unit per edge step, edges being clipped to
    // the frame first. Twice the drift is allowed.
    const double rows = std::abs(static_cast<double>(to.y) - from.y) + 4.0;
    const double steps = static_cast<double>(frame.width) + static_cast<double>(frame.height);
    return kNear + (3.0 * rows + 2.0 * steps) * kFixedUnit;
}

cv::Rect sharedLineReach(cv::Size frame, cv::Point aFrom, cv::Point aTo, cv::Point bFrom,
                         cv::Point bTo) {
    const double marginA = thickLineDeviation(frame, aFrom, aTo);
    const double marginB = thickLineDeviation(frame, bFrom, bTo);
    Box reach{0.0, frame.width - 1.0, 0.0, frame.height - 1.0};
    reach.narrowTo(aroundSegment(aFrom, aTo, marginA));
    reach.narrowTo(aroundSegment(bFrom, bTo, marginB));
    const auto a = bandAround(aFrom, aTo, marginA), b = bandAround(bFrom, bTo, marginB);
    if (a && b)
        if (const auto meet = whereBandsMeet(*a, *b)) reach.narrowTo(*meet);
    if (reach.empty()) return cv::Rect();
    // The box lies in the frame now, so its ends convert; a pixel more on
    // each side covers the rounding of the corners.
    const int left = std::max(0, static_cast<int>(std::floor(reach.left)) - 1);
    const int top = std::max(0, static_cast<int>(std::floor(reach.top)) - 1);
    const int right = std::min(frame.width - 1, static_cast<int>(std::ceil(reach.right)) + 1);
    const int bottom = std::min(frame.height - 1, static_cast<int>(std::ceil(reach.bottom)) + 1);
    return cv::Rect(left, top, right - left + 1, bottom - top + 1);
}

}  // namespace orbelin
