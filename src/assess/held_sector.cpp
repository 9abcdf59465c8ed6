#include "assess/held_sector.h"

#include "assess/sector_steps.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace orbelin_assess {

namespace {

constexpr int kTolerance = kHeldSectorTolerancePx;
constexpr double kRimTolerance = kHeldRimTolerancePx;
// A row crossing the rim near its lowest point meets it at a slant: no
// more than this many pixels along the row are let pass there.
constexpr int kMostRimTolerancePx = 24;
// Down the straight edges: these shares of their stretch within the bounds.
constexpr double kEdgeRowShares[] = {0.25, 0.5, 0.75};
// Across the rim, where it lies within the bounds: halfway down it.
constexpr double kRimRowShare = 0.5;

// `v` as a pixel index kept within [lo, hi] (a value beyond them, infinite
// or not a number lands on a bound), so that no conversion overflows.
int pixelWithin(double v, int lo, int hi) {
    if (!(v >= lo)) return lo;
    if (!(v <= hi)) return hi;
    return static_cast<int>(v);
}

// The rows checked, in the frame's numbering.
std::vector<int> checkedRows(const Sector& s, const cv::Rect& b) {
    const int first = std::max(b.y, pixelWithin(std::floor(s.apex.y) + 1, b.y, b.y + b.height));
    const int last = b.y + b.height - 1;
    const double leftDown = s.leftEdge.y / std::hypot(s.leftEdge.x, s.leftEdge.y);
    const double rightDown = s.rightEdge.y / std::hypot(s.rightEdge.x, s.rightEdge.y);
    // Where the edge nearer the horizontal meets the rim, and the rim's
    // lowest point: straight down from the apex when the fan holds that
    // direction, else the end of the edge nearer it.
    const double corner = s.apex.y + s.radius * std::min(leftDown, rightDown);
    const bool holdsDown = s.leftEdge.x <= 0.0 && s.rightEdge.x >= 0.0;
    const double lowest = s.apex.y + s.radius * (holdsDown ? 1.0 : std::max(leftDown, rightDown));
    std::vector<int> rows;
    const double edgeEnd = std::min(corner, static_cast<double>(last));
    if (edgeEnd > first)
        for (const double share : kEdgeRowShares) rows.push_back(pixelWithin(first + share * (edgeEnd - first), first, last));
    if (corner >= first && corner < last) {
        const double rimEnd = std::min(lowest, static_cast<double>(last));
        rows.push_back(pixelWithin(corner + kRimRowShare * (rimEnd - corner), first, last));
    }
    return rows;
}

// The first pixel at or after `from` whose bit is `set`; m.width when none.
int nextWhere(const sector_steps::Mask& m, int from, bool set) {
    for (int x = std::max(0, from); x < m.width; ++x)
        if (m.at(x, 0) == set) return x;
    return m.width;
}

// The last pixel at or before `from` whose bit is `set`; -1 when none.
int previousWhere(const sector_steps::Mask& m, int from, bool set) {
    for (int x = std::min(m.width - 1, from); x >= 0; --x)
        if (m.at(x, 0) == set) return x;
    return -1;
}

// Whether the cleaned row (one row, the bounds' width) changes from no echo
// to echo within `nearFirst` of `first` and back within `nearLast` of `last`
// (pixels of the row; the bounds' edges stand for no echo beyond them).
bool endsNear(const sector_steps::Mask& row, int first, int nearFirst, int last, int nearLast) {
    const int outsideLeft = first - nearFirst - 1, outsideRight = last + nearLast + 1;
    if (outsideLeft >= 0 && row.at(outsideLeft, 0)) return false;
    if (outsideRight < row.width && row.at(outsideRight, 0)) return false;
    return nextWhere(row, first - nearFirst, true) <= first + nearFirst &&
           previousWhere(row, last + nearLast, true) >= last - nearLast;
}

// The tolerance along a row at an end the rim makes, `half` from the middle:
// kRimTolerance along the radius.
int rimTolerance(double radius, double half) {
    return pixelWithin(std::ceil(kRimTolerance * radius / half), kTolerance, kMostRimTolerancePx);
}

}  // namespace

Sector sectorOf(const OrbelinAssessSector& s) {
    return Sector{{s.apexX, s.apexY}, {s.leftX, s.leftY}, {s.rightX, s.rightY}, s.radius};
}

OrbelinAssessSector sectorStruct(const Sector& s) {
    return OrbelinAssessSector{s.apex.x, s.apex.y, s.leftEdge.x, s.leftEdge.y, s.rightEdge.x, s.rightEdge.y, s.radius};
}

bool measurableSector(const Sector& s) {
    const double values[] = {s.apex.x, s.apex.y, s.leftEdge.x, s.leftEdge.y, s.rightEdge.x, s.rightEdge.y, s.radius};
    for (const double v : values)
        if (!(std::abs(v) <= kMostSectorPx)) return false;
    return s.leftEdge.y > 0.0 && s.rightEdge.y > 0.0 && s.radius > 0.0;
}

bool fanUnchanged(const FrameGrey& grey, const cv::Rect& bounds, const Sector& held) {
    if (bounds.width <= 0 || bounds.height <= 0 || !measurableSector(held)) return false;
    const std::vector<int> rows = checkedRows(held, bounds);
    if (rows.empty()) return false;
    // Beyond these no end is told apart.
    const int lo = -kMostRimTolerancePx - 2, hi = bounds.width + kMostRimTolerancePx + 1;
    for (const int y : rows) {
        // The pixel centres of the row inside the held fan (insideSector's
        // sides and circle, solved along the row).
        const double dy = y - held.apex.y, squared = held.radius * held.radius - dy * dy;
        if (!(squared > 0.0)) return false;
        const double half = std::sqrt(squared);
        const double leftEdge = held.apex.x + held.leftEdge.x / held.leftEdge.y * dy;
        const double rightEdge = held.apex.x + held.rightEdge.x / held.rightEdge.y * dy;
        const bool rimLeft = held.apex.x - half > leftEdge, rimRight = held.apex.x + half < rightEdge;
        const double left = rimLeft ? held.apex.x - half : leftEdge;
        const double right = rimRight ? held.apex.x + half : rightEdge;
        const int first = std::max(0, pixelWithin(std::ceil(left - bounds.x), lo, hi));
        const int last = std::min(bounds.width - 1, pixelWithin(std::floor(right - bounds.x), lo, hi));
        if (first > last) return false;
        const int nearFirst = rimLeft ? rimTolerance(held.radius, half) : kTolerance;
        const int nearLast = rimRight ? rimTolerance(held.radius, half) : kTolerance;
        const cv::Mat picture =
            grey.withRows(y - sector_steps::kCleanupReach, y + sector_steps::kCleanupReach)(bounds);
        if (!endsNear(sector_steps::cleanEchoRows(picture, y - bounds.y, y - bounds.y), first, nearFirst, last, nearLast))
            return false;
    }
    return true;
}

}  // namespace orbelin_assess
