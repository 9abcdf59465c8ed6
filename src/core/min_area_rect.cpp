#include "core/min_area_rect.h"

#include "core/point_bounds.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <optional>
#include <stdexcept>

namespace orbelin {

namespace {

constexpr int kLargestCoordinate = 1 << 30;
// Sets this small are sorted whole at little cost.
constexpr size_t kLeastToNarrow = 32;
// Below this span every cross product of the corner search fits in 64 bits.
constexpr int64_t kWidestSpan = int64_t{1} << 28;
// Marks a row end that is no corner of the hull (no coordinate reaches it).
constexpr int kNotACorner = INT_MIN;

bool withinHullRange(const PointBounds& b) {
    return b.left > -kLargestCoordinate && b.right < kLargestCoordinate && b.top > -kLargestCoordinate &&
           b.bottom < kLargestCoordinate;
}

// (b - a) × (c - a): negative when b lies left of the way from a to c, rows
// growing downwards.
int64_t turn(const cv::Point& a, const cv::Point& b, const cv::Point& c) {
    return static_cast<int64_t>(b.x - a.x) * (c.y - a.y) - static_cast<int64_t>(b.y - a.y) * (c.x - a.x);
}

// The row ends at the corners of one side of the hull, top to bottom: those
// that bulge out to that side (`side` -1 for the left, 1 for the right), none
// on a straight stretch. `chain` receives them; returns how many.
size_t sideChain(const cv::Point* ends, size_t rows, int side, cv::Point* chain) {
    size_t count = 0;
    for (size_t r = 0; r < rows; ++r) {
        const cv::Point& p = ends[2 * r + (side > 0 ? 1 : 0)];
        if (p.x == INT_MAX || p.x == INT_MIN) continue;  // a row without points
        while (count >= 2 && turn(chain[count - 2], chain[count - 1], p) * side <= 0) --count;
        chain[count++] = p;
    }
    return count;
}

// The copies of the points that can be corners of their convex hull, in
// their order, as a matrix over `work`: the row ends that the hull's sides
// pass through. None when the points are too few or too sparse for the search
// to pay, or spread too wide for it to be exact.
std::optional<cv::Mat> hullCornerCopies(const std::vector<cv::Point>& points, const PointBounds& bounds,
                                        std::vector<cv::Point>& work) {
    if (points.size() < kLeastToNarrow) return std::nullopt;
    const int top = bounds.top;
    const int64_t rows64 = static_cast<int64_t>(bounds.bottom) - top + 1;
    if (rows64 > static_cast<int64_t>(points.size()) ||
        static_cast<int64_t>(bounds.right) - bounds.left >= kWidestSpan)
        return std::nullopt;
    const auto rows = static_cast<size_t>(rows64);
    // One block: each row's two ends, a side's chain, the corners' copies.
    work.resize(3 * rows + points.size());
    cv::Point* ends = work.data();
    cv::Point* chain = ends + 2 * rows;
    cv::Point* kept = chain + rows;
    for (size_t r = 0; r < rows; ++r) {
        const int y = top + static_cast<int>(r);
        ends[2 * r] = cv::Point(INT_MAX, y);
        ends[2 * r + 1] = cv::Point(INT_MIN, y);
    }
    for (const cv::Point& p : points) {
        const auto r = static_cast<size_t>(p.y - top);
        ends[2 * r].x = std::min(ends[2 * r].x, p.x);
        ends[2 * r + 1].x = std::max(ends[2 * r + 1].x, p.x);
    }
    // Only a row's first or last point can be a corner, and of those only the
    // ones on the hull's left and right sides.
    for (const int side : {-1, 1}) {
        const size_t count = sideChain(ends, rows, side, chain);
        const size_t slot = side > 0 ? 1 : 0;
        for (size_t r = 0; r < rows; ++r) ends[2 * r + slot].x = kNotACorner;
        for (size_t i = 0; i < count; ++i) ends[2 * static_cast<size_t>(chain[i].y - top) + slot].x = chain[i].x;
    }
    size_t count = 0;
    for (const cv::Point& p : points) {
        const auto r = static_cast<size_t>(p.y - top);
        if (p.x == ends[2 * r].x || p.x == ends[2 * r + 1].x) kept[count++] = p;
    }
    return cv::Mat(static_cast<int>(count), 1, CV_32SC2, kept);
}

}  // namespace

cv::RotatedRect minAreaRectOf(const std::vector<cv::Point>& points) {
    if (points.empty()) throw std::invalid_argument("minimum-area rectangle of an empty point set");
    const PointBounds bounds = boundsOf(points);
    if (!withinHullRange(bounds)) throw std::out_of_range("minimum-area rectangle of points beyond 2^30");
    // cv::minAreaRect spends nearly all its time sorting every point for the
    // convex hull. The hull it builds depends only on the points at its
    // corners and the order of their copies, so those copies, in their order,
    // give the same rectangle.
    std::vector<cv::Point> work;
    if (const auto corners = hullCornerCopies(points, bounds, work)) return cv::minAreaRect(*corners);
    return cv::minAreaRect(points);
}

const cv::RotatedRect& minAreaRectOnce(std::optional<cv::RotatedRect>& measured,
                                       const std::vector<cv::Point>& points) {
    if (!measured) measured = minAreaRectOf(points);
    return *measured;
}

}  // namespace orbelin
