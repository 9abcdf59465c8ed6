#include "core/min_area_rect.h"

#include "core/point_bounds.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

namespace orbelin {

namespace {

constexpr int kLargestCoordinate = 1 << 30;
// Sets this small are sorted whole at little cost.
constexpr size_t kLeastToNarrow = 32;
// Below this span every cross product of the corner search fits in 64 bits.
constexpr int64_t kWidestSpan = int64_t{1} << 28;
// Stands for a side without a corner in a row (no coordinate reaches it).
constexpr int kNotACorner = INT_MIN;

bool withinHullRange(const PointBounds& b) {
    return b.left > -kLargestCoordinate && b.right < kLargestCoordinate && b.top > -kLargestCoordinate &&
           b.bottom < kLargestCoordinate;
}

// (b - a) × (c - a) of points given as column and row: negative when b lies
// left of the way from a to c, rows growing downwards.
int64_t turn(const int* a, const int* b, int cx, int cy) {
    return static_cast<int64_t>(b[0] - a[0]) * (cy - a[1]) - static_cast<int64_t>(b[1] - a[1]) * (cx - a[0]);
}

// The row ends that bulge out past the midpoint of the ends of the rows above
// and below, each side's gathered as column and row (counted from the top
// row) into `left` and `right`; returns how many of each. Any other row end
// lies on or inside the segment between its neighbours' ends, so it is no
// corner of the hull. `ends` holds each row's least and greatest column,
// INT_MAX and INT_MIN for a row without points, the rows just above and below
// the set included: with coordinates below 2^30 and spans below kWidestSpan,
// those marks make the ends next to such a row bulge out and its own not.
std::pair<size_t, size_t> bulgingEnds(const int* ends, size_t rows, int* left, int* right) {
    size_t lefts = 0, rights = 0;
    int64_t leftAbove = ends[-2], rightAbove = ends[-1], leftEnd = ends[0], rightEnd = ends[1];
    for (size_t r = 0; r < rows; ++r) {
        const int64_t leftBelow = ends[2 * r + 2], rightBelow = ends[2 * r + 3];
        left[2 * lefts] = static_cast<int>(leftEnd);
        left[2 * lefts + 1] = static_cast<int>(r);
        lefts += 2 * leftEnd - leftAbove - leftBelow < 0 ? 1 : 0;
        right[2 * rights] = static_cast<int>(rightEnd);
        right[2 * rights + 1] = static_cast<int>(r);
        rights += 2 * rightEnd - rightAbove - rightBelow > 0 ? 1 : 0;
        leftAbove = leftEnd;
        leftEnd = leftBelow;
        rightAbove = rightEnd;
        rightEnd = rightBelow;
    }
    return {lefts, rights};
}

// Of the `count` row ends in `chain` (column and row, top to bottom), those at
// the corners of one side of their hull (`Side` -1 for the left, 1 for the
// right), none on a straight stretch, moved to the front; returns how many.
template <int Side>
size_t sideChain(int* chain, size_t count) {
    size_t kept = 0;
    for (size_t i = 0; i < count; ++i) {
        const int x = chain[2 * i], y = chain[2 * i + 1];
        while (kept >= 2 && turn(chain + 2 * (kept - 2), chain + 2 * (kept - 1), x, y) * Side <= 0) --kept;
        chain[2 * kept] = x;
        chain[2 * kept + 1] = y;
        ++kept;
    }
    return kept;
}

// The copies of the points that can be corners of their convex hull, in
// their order, as a matrix over `work`: the row ends that the hull's sides
// pass through. None when the points are too few or too sparse for the search
// to pay, or spread too wide for it to be exact.
std::optional<cv::Mat> hullCornerCopies(const std::vector<cv::Point>& points, const PointBounds& bounds,
                                        std::unique_ptr<int[]>& work) {
    if (points.size() < kLeastToNarrow) return std::nullopt;
    const int top = bounds.top;
    const int64_t rows64 = static_cast<int64_t>(bounds.bottom) - top + 1;
    if (rows64 > static_cast<int64_t>(points.size()) ||
        static_cast<int64_t>(bounds.right) - bounds.left >= kWidestSpan)
        return std::nullopt;
    const auto rows = static_cast<size_t>(rows64);
    // One block, every part written before it is read: each row's two ends
    // with a row without points above and below, each side's chain, each
    // row's last point and each point's predecessor in its row, the corners'
    // indices and copies.
    const size_t n = points.size();
    work.reset(new int[2 * (rows + 2) + 4 * rows + rows + n + n + 2 * n]);
    int* ends = work.get() + 2;
    int* left = ends + 2 * (rows + 1);
    int* right = left + 2 * rows;
    int* last = right + 2 * rows;
    int* previous = last + rows;
    int* order = previous + n;
    int* kept = order + n;
    for (int* e = ends - 2; e != left; e += 2) {
        e[0] = INT_MAX;
        e[1] = INT_MIN;
    }
    std::fill(last, last + rows, -1);
    // Coordinates are read into locals before any store, which might
    // otherwise alias them and force their reloading.
    for (size_t i = 0; i < n; ++i) {
        const int x = points[i].x;
        const auto r = static_cast<size_t>(points[i].y - top);
        int* row = ends + 2 * r;
        const int least = row[0], greatest = row[1];
        row[0] = std::min(least, x);
        row[1] = std::max(greatest, x);
        previous[i] = last[r];
        last[r] = static_cast<int>(i);
    }
    // Only a row's first or last point can be a corner, and of those only the
    // ones on the hull's left and right sides.
    const auto [lefts, rights] = bulgingEnds(ends, rows, left, right);
    const size_t leftCorners = sideChain<-1>(left, lefts);
    const size_t rightCorners = sideChain<1>(right, rights);
    // The copies are found through the few rows that hold corners, both
    // chains walked down together, then put back in their order.
    size_t count = 0;
    for (size_t l = 0, r = 0; l < leftCorners || r < rightCorners;) {
        const int leftRow = l < leftCorners ? left[2 * l + 1] : INT_MAX;
        const int rightRow = r < rightCorners ? right[2 * r + 1] : INT_MAX;
        const int row = std::min(leftRow, rightRow);
        const int least = leftRow == row ? left[2 * l++] : kNotACorner;
        const int greatest = rightRow == row ? right[2 * r++] : kNotACorner;
        for (int i = last[row]; i >= 0; i = previous[i]) {
            const int x = points[static_cast<size_t>(i)].x;
            if (x == least || x == greatest) order[count++] = i;
        }
    }
    std::sort(order, order + count);
    for (size_t k = 0; k < count; ++k) std::memcpy(kept + 2 * k, &points[static_cast<size_t>(order[k])], sizeof(cv::Point));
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
    std::unique_ptr<int[]> work;
    if (const auto corners = hullCornerCopies(points, bounds, work)) return cv::minAreaRect(*corners);
    return cv::minAreaRect(points);
}

const cv::RotatedRect& minAreaRectOnce(std::optional<cv::RotatedRect>& measured,
                                       const std::vector<cv::Point>& points) {
    if (!measured) measured = minAreaRectOf(points);
    return *measured;
}

}  // namespace orbelin
