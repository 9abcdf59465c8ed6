#include "assess/sector.h"

#include "assess/sector_steps.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

namespace orbelin_assess {

namespace {

// The fan covers at least this share of the searched bounds.
constexpr double kLeastAreaShare = 0.05;
// Rows of each straight edge the fit needs, and the points it samples.
constexpr int kLeastEdgeRows = 16;
constexpr std::size_t kMostFitPoints = 96;
// The straight edges run from the top of the fan to where its rim begins,
// the widest row; the last stretch before it is left to the rim.
constexpr double kWidestShare = 0.98;
constexpr double kStraightShare = 0.85;
// An edge point farther than this from its line is text or a notch; the
// edge fits when the median point lies within kEdgeFit.
constexpr double kInlierDistance = 2.0;
constexpr double kEdgeFit = 1.5;
// The edges open by at least this much (a linear probe's do not open).
constexpr double kLeastOpeningRad = 10.0 * M_PI / 180.0;
// The apex lies above the fan's first row, give or take this.
constexpr double kApexSlack = 3.0;
// The rim: the farthest pixels from the apex but this share.
constexpr double kRimShare = 0.999;

}  // namespace

namespace {

using sector_steps::Run;

double median(std::vector<double> v) {
    const auto mid = v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2);
    std::nth_element(v.begin(), mid, v.end());
    return *mid;
}

// x = a + b * y through edge points (y, x).
struct EdgeLine {
    double a = 0.0, b = 0.0;
    double at(double y) const { return a + b * y; }
};

// Theil-Sen (the median of the pairwise slopes) shrugs off the rows that
// text or a dark pool at the edge moved; least squares over the points near
// that line then gives the edge to a fraction of a pixel.
std::optional<EdgeLine> fitEdge(const std::vector<cv::Point2d>& all) {
    if (all.size() < static_cast<std::size_t>(kLeastEdgeRows)) return std::nullopt;
    std::vector<cv::Point2d> pts;
    const std::size_t stride = (all.size() + kMostFitPoints - 1) / kMostFitPoints;
    for (std::size_t i = 0; i < all.size(); i += stride) pts.push_back(all[i]);
    std::vector<double> slopes;
    for (std::size_t i = 0; i < pts.size(); ++i)
        for (std::size_t j = i + 1; j < pts.size(); ++j)
            slopes.push_back((pts[j].x - pts[i].x) / (pts[j].y - pts[i].y));
    EdgeLine line;
    line.b = median(slopes);
    std::vector<double> intercepts;
    for (const cv::Point2d& p : all) intercepts.push_back(p.x - line.b * p.y);
    line.a = median(intercepts);

    double n = 0, sy = 0, sx = 0, syy = 0, sxy = 0;
    std::vector<double> distances;
    for (const cv::Point2d& p : all) {
        const double d = std::abs(p.x - line.at(p.y));
        distances.push_back(d);
        if (d > kInlierDistance) continue;
        n += 1;
        sy += p.y;
        sx += p.x;
        syy += p.y * p.y;
        sxy += p.y * p.x;
    }
    if (median(distances) > kEdgeFit || n < kLeastEdgeRows) return std::nullopt;
    const double spread = n * syy - sy * sy;
    if (spread <= 0.0) return std::nullopt;
    line.b = (n * sxy - sy * sx) / spread;
    line.a = (sx - line.b * sy) / n;
    return line;
}

cv::Point2d unit(double dx, double dy) {
    const double n = std::sqrt(dx * dx + dy * dy);
    return {dx / n, dy / n};
}

// A region pixel near the rim, by its squared distance from the apex.
struct Reach {
    double squared;
    int x, y;  // in the frame
};

// The region's pixels whose squared distance from the apex is at least
// `floor`. Along a row the computed squared distance falls and then rises
// (each rounding step keeps the order), so they sit at a run's two ends.
void reachAtLeast(const std::vector<Run>& region, const cv::Rect& bounds, cv::Point2d apex, double floor,
                  std::vector<Reach>& out) {
    out.clear();
    for (const Run& run : region) {
        const int y = run.y + bounds.y;
        const double dy = y - apex.y, dy2 = dy * dy;
        const auto squared = [&](int x) {
            const double dx = x + bounds.x - apex.x;
            return dx * dx + dy2;
        };
        int x = run.first;
        for (; x <= run.last && squared(x) >= floor; ++x) out.push_back({squared(x), x + bounds.x, y});
        for (int r = run.last; r >= x && squared(r) >= floor; --r) out.push_back({squared(r), r + bounds.x, y});
    }
}

}  // namespace

namespace sector_steps {

// The choice runs on squared distances, which order the pixels as their
// distances do but for rounding; only the few pixels within rounding of the
// chosen one are then told apart by std::hypot.
double rimDistance(const std::vector<Run>& region, std::size_t area, const cv::Rect& bounds, cv::Point2d apex) {
    // Farther than a relative kTie apart, the rounding of neither a square
    // nor std::hypot can swap two distances.
    constexpr double kTie = 1e-12;
    const std::size_t rank = static_cast<std::size_t>(kRimShare * static_cast<double>(area - 1));
    const std::size_t fromFarthest = area - 1 - rank;
    double farthest = 0.0;
    for (const Run& run : region)
        for (const int x : {run.first, run.last}) {
            const double dx = x + bounds.x - apex.x, dy = run.y + bounds.y - apex.y;
            farthest = std::max(farthest, dx * dx + dy * dy);
        }
    // Widen the ring of candidates until it holds the chosen pixel and
    // every pixel within rounding of it.
    std::vector<Reach> near;
    for (double share = 1.0 / 1024;; share *= 4) {
        const double floor = share < 1.0 ? farthest * (1.0 - share) : -1.0;
        reachAtLeast(region, bounds, apex, floor, near);
        if (near.size() <= fromFarthest) continue;
        const auto chosen = near.begin() + static_cast<std::ptrdiff_t>(fromFarthest);
        std::nth_element(near.begin(), chosen, near.end(),
                         [](const Reach& a, const Reach& b) { return a.squared > b.squared; });
        const double low = chosen->squared * (1.0 - kTie), high = chosen->squared * (1.0 + kTie);
        if (low < floor) continue;
        std::size_t beyond = 0;
        std::vector<double> tied;
        for (const Reach& r : near) {
            if (r.squared > high)
                ++beyond;
            else if (r.squared >= low)
                tied.push_back(std::hypot(r.x - apex.x, r.y - apex.y));
        }
        const auto rim = tied.begin() + static_cast<std::ptrdiff_t>(fromFarthest - beyond);
        std::nth_element(tied.begin(), rim, tied.end(), std::greater<double>());
        return *rim;
    }
}

}  // namespace sector_steps

std::optional<Sector> findSector(const cv::Mat& greyFrame, const cv::Rect& bounds) {
    if (bounds.width <= 0 || bounds.height <= 0) return std::nullopt;
    return sector_steps::fanOfRegion(sector_steps::largestRegion(sector_steps::cleanEchoMask(greyFrame(bounds))),
                                     bounds);
}

namespace sector_steps {

std::optional<Sector> fanOfRegion(const std::vector<Run>& region, const cv::Rect& bounds) {
    const int width = bounds.width, height = bounds.height;
    std::size_t area = 0;
    for (const Run& run : region) area += static_cast<std::size_t>(run.last - run.first + 1);
    if (area == 0 || static_cast<double>(area) < kLeastAreaShare * width * height) return std::nullopt;

    // Each row's extent. Scan conversion fills the pixels whose centres
    // lie inside the fan, so an edge passes on average half a pixel beyond
    // the centre of its row's extreme pixel.
    std::vector<int> left(height, -1), right(height, -1);
    for (const Run& run : region) {
        if (left[run.y] < 0) left[run.y] = run.first;
        right[run.y] = run.last;
    }
    int top = 0;
    while (left[top] < 0) ++top;
    int widest = 0;
    for (int y = top; y < height; ++y) widest = std::max(widest, right[y] - left[y]);
    int rimRow = top;
    while (rimRow < height && right[rimRow] - left[rimRow] < kWidestShare * widest) ++rimRow;
    const int lastEdgeRow = top + static_cast<int>(kStraightShare * (rimRow - top));
    std::vector<cv::Point2d> leftPoints, rightPoints;
    for (int y = top; y < lastEdgeRow; ++y) {
        if (left[y] < 0) continue;
        const double yc = y + bounds.y;
        if (left[y] > 0) leftPoints.emplace_back(left[y] + bounds.x - 0.5, yc);
        if (right[y] < width - 1) rightPoints.emplace_back(right[y] + bounds.x + 0.5, yc);
    }
    // Points as (x, y); the fit wants x along y, which EdgeLine's names keep.
    const std::optional<EdgeLine> l = fitEdge(leftPoints), r = fitEdge(rightPoints);
    if (!l || !r) return std::nullopt;
    if (std::atan(r->b) - std::atan(l->b) < kLeastOpeningRad) return std::nullopt;

    Sector s;
    s.apex.y = (l->a - r->a) / (r->b - l->b);
    s.apex.x = l->at(s.apex.y);
    if (s.apex.y > top + bounds.y + kApexSlack) return std::nullopt;
    s.leftEdge = unit(l->b, 1.0);
    s.rightEdge = unit(r->b, 1.0);

    s.radius = rimDistance(region, area, bounds, s.apex) + 0.5;
    return s;
}

}  // namespace sector_steps

namespace {

// insideSector's tests of v = p - apex, which insideSpan makes too.
bool withinRim(const Sector& s, cv::Point2d v) { return !(v.x * v.x + v.y * v.y > s.radius * s.radius); }
// Right of the left edge and left of the right edge, looking down the fan.
bool rightOfLeftEdge(const Sector& s, cv::Point2d v) { return s.leftEdge.y * v.x - s.leftEdge.x * v.y >= 0.0; }
bool leftOfRightEdge(const Sector& s, cv::Point2d v) { return s.rightEdge.y * v.x - s.rightEdge.x * v.y <= 0.0; }

// The first x in [lo, hi] where `holds`, which once true stays true along
// the row, is true; hi + 1 when it never is.
template <typename Test>
int firstHolding(int lo, int hi, Test holds) {
    while (lo <= hi) {
        const int mid = lo + (hi - lo) / 2;
        if (holds(mid))
            hi = mid - 1;
        else
            lo = mid + 1;
    }
    return lo;
}

// `span` cut to where an edge's test holds: its side grows with x along the
// row when `slope` > 0 and shrinks when < 0; it is the same all along at 0
// (or not a number: never).
template <typename Test>
void cutToEdge(Span& span, double slope, Test holds) {
    if (span.first > span.last) return;
    if (slope > 0.0) {
        span.first = firstHolding(span.first, span.last, holds);
    } else if (slope < 0.0) {
        span.last = firstHolding(span.first, span.last, [&](int x) { return !holds(x); }) - 1;
    } else if (!holds(span.first)) {
        span.last = span.first - 1;
    }
}

}  // namespace

bool insideSector(const Sector& s, cv::Point2d p) {
    const cv::Point2d v = p - s.apex;
    return withinRim(s, v) && rightOfLeftEdge(s, v) && leftOfRightEdge(s, v);
}

Span insideSpan(const Sector& s, int y, int x0, int x1) {
    const auto at = [&](int x) { return cv::Point2d(x, y) - s.apex; };
    Span span{x0, x1};
    if (x0 > x1) return span;
    // Left of the apex the rim's test turns true once, at and right of it false once.
    const double apexX = std::floor(s.apex.x);
    const int split = !(apexX >= x0) ? x0 - 1 : !(apexX <= x1) ? x1 : static_cast<int>(apexX);
    const auto rim = [&](int x) { return withinRim(s, at(x)); };
    int first = firstHolding(x0, split, rim);
    if (first > split && (split + 1 > x1 || !rim(split + 1))) return {x0, x0 - 1};
    const int last = firstHolding(split + 1, x1, [&](int x) { return !rim(x); }) - 1;
    span = {first, std::min(last, x1)};
    cutToEdge(span, s.leftEdge.y, [&](int x) { return rightOfLeftEdge(s, at(x)); });
    cutToEdge(span, -s.rightEdge.y, [&](int x) { return leftOfRightEdge(s, at(x)); });
    return span;
}

}  // namespace orbelin_assess
