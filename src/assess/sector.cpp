#include "assess/sector.h"

#include "assess/sector_steps.h"
#include "core/serial_imgproc.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

namespace orbelin_assess {

namespace {

using sector_steps::Mask;

// Outside the fan a scanner writes black, and lossy JPEG rings a few grey
// levels beside the fan's edges; inside, even blood pools carry some
// speckle. A pixel above this grey level is echo data.
constexpr int kEchoLevel = 8;
// Half the side of the square that first closes the speckle's dark specks
// and then opens away strokes thinner than it: burnt-in text, scale ticks,
// an ECG trace.
constexpr int kCleanupRadius = 2;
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

// A square's erosion or dilation of 0/1 pixels is the AND or the OR of its
// window. Each pass leaves the pixels beyond the bounds out of the window,
// as OpenCV's default border does for both.
template <bool erode>
uint8_t combine(uint8_t a, uint8_t b) {
    return erode ? a & b : a | b;
}

// One row's pass: `in` to `out`, `width` pixels each.
template <bool erode>
void rowWindow(const uint8_t* in, uint8_t* out, int width) {
    const auto window = [in](int lo, int hi) {
        uint8_t v = in[lo];
        for (int i = lo + 1; i <= hi; ++i) v = combine<erode>(v, in[i]);
        return v;
    };
    int x = 0;
    for (; x < std::min(kCleanupRadius, width); ++x) out[x] = window(0, std::min(width - 1, x + kCleanupRadius));
    for (; x < width - kCleanupRadius; ++x) {
        uint8_t v = in[x - kCleanupRadius];
        for (int d = 1 - kCleanupRadius; d <= kCleanupRadius; ++d) v = combine<erode>(v, in[x + d]);
        out[x] = v;
    }
    for (; x < width; ++x) out[x] = window(std::max(0, x - kCleanupRadius), width - 1);
}

// Along columns, a row at a time, so that memory is walked in order.
template <bool erode>
void columnPass(const uint8_t* in, uint8_t* out, int width, int height) {
    for (int y = 0; y < height; ++y) {
        const int lo = std::max(0, y - kCleanupRadius), hi = std::min(height - 1, y + kCleanupRadius);
        uint8_t* o = out + static_cast<std::size_t>(y) * width;
        std::copy_n(in + static_cast<std::size_t>(lo) * width, width, o);
        for (int r = lo + 1; r <= hi; ++r) {
            const uint8_t* row = in + static_cast<std::size_t>(r) * width;
            for (int x = 0; x < width; ++x) o[x] = combine<erode>(o[x], row[x]);
        }
    }
}

// The square's erosion or dilation of `m`, by way of `spare`.
template <bool erode>
void morph(Mask& m, Mask& spare, int width, int height) {
    for (int y = 0; y < height; ++y) {
        const std::size_t at = static_cast<std::size_t>(y) * width;
        rowWindow<erode>(m.data() + at, spare.data() + at, width);
    }
    columnPass<erode>(spare.data(), m.data(), width, height);
}

}  // namespace

namespace sector_steps {

// The first dilation's rows take the frame's rows as they are thresholded.
Mask cleanEchoMask(const cv::Mat& grey) {
    const int width = grey.cols, height = grey.rows;
    Mask m(static_cast<std::size_t>(width) * height), spare(m.size());
    std::vector<uint8_t> echo(static_cast<std::size_t>(width));
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = grey.ptr<uint8_t>(y);
        for (int x = 0; x < width; ++x) echo[x] = row[x] > kEchoLevel;
        rowWindow<false>(echo.data(), spare.data() + static_cast<std::size_t>(y) * width, width);
    }
    columnPass<false>(spare.data(), m.data(), width, height);
    morph<true>(m, spare, width, height);
    morph<true>(m, spare, width, height);
    morph<false>(m, spare, width, height);
    return m;
}

namespace {

std::vector<Run> runsOf(const Mask& m, int width, int height) {
    std::vector<Run> runs;
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = m.data() + static_cast<std::size_t>(y) * width;
        for (int x = 0; x < width;) {
            if (!row[x]) {
                ++x;
                continue;
            }
            const int first = x;
            while (x < width && row[x]) ++x;
            runs.push_back({y, first, x - 1, runs.size()});
        }
    }
    return runs;
}

std::size_t rootOf(std::vector<Run>& runs, std::size_t i) {
    while (runs[i].parent != i) {
        runs[i].parent = runs[runs[i].parent].parent;
        i = runs[i].parent;
    }
    return i;
}

}  // namespace

// A region's root is its first run, the one holding its first pixel.
std::vector<Run> largestRegion(const Mask& m, int width, int height) {
    std::vector<Run> runs = runsOf(m, width, height);
    std::size_t above = 0, rowStart = 0;  // runs of the row above: [above, rowStart)
    for (std::size_t i = 0; i < runs.size(); ++i) {
        if (i == 0 || runs[i].y != runs[i - 1].y) {
            above = rowStart;
            rowStart = i;
            if (above < rowStart && runs[above].y != runs[i].y - 1) above = rowStart;
        }
        // Runs of adjacent rows touch when they overlap or meet at a corner.
        // Runs above that end left of this one end left of the next ones too.
        while (above < rowStart && runs[above].last + 1 < runs[i].first) ++above;
        for (std::size_t j = above; j < rowStart && runs[j].first <= runs[i].last + 1; ++j) {
            const std::size_t a = rootOf(runs, i), b = rootOf(runs, j);
            runs[std::max(a, b)].parent = std::min(a, b);
        }
    }
    std::vector<std::size_t> sizes(runs.size(), 0);
    for (std::size_t i = 0; i < runs.size(); ++i)
        sizes[rootOf(runs, i)] += static_cast<std::size_t>(runs[i].last - runs[i].first + 1);
    const std::size_t largest = static_cast<std::size_t>(std::max_element(sizes.begin(), sizes.end()) - sizes.begin());
    std::vector<Run> region;
    for (std::size_t i = 0; i < runs.size(); ++i)
        if (rootOf(runs, i) == largest) region.push_back(runs[i]);
    return region;
}

}  // namespace sector_steps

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

cv::Mat greyOf(const uint8_t* pixels, uint32_t channels, int32_t width, int32_t height) {
    const int type = CV_8UC(static_cast<int>(std::min<uint32_t>(channels, CV_CN_MAX)));
    const cv::Mat frame(height, width, type, const_cast<uint8_t*>(pixels),
                        static_cast<std::size_t>(width) * channels);
    cv::Mat grey;
    if (channels == 3 || channels == 4) {
        orbelin::bgrToGreySerial(frame, grey);
    } else {
        grey.create(height, width, CV_8UC1);
        for (int y = 0; y < height; ++y) {
            const uint8_t* in = pixels + static_cast<std::size_t>(y) * width * channels;
            uint8_t* out = grey.ptr<uint8_t>(y);
            for (int x = 0; x < width; ++x) out[x] = in[static_cast<std::size_t>(x) * channels];
        }
    }
    return grey;
}

std::optional<Sector> findSector(const cv::Mat& greyFrame, const cv::Rect& bounds) {
    const cv::Mat grey = greyFrame(bounds);
    const int width = grey.cols, height = grey.rows;
    if (width <= 0 || height <= 0) return std::nullopt;
    const sector_steps::Mask m = sector_steps::cleanEchoMask(grey);
    const std::vector<Run> region = sector_steps::largestRegion(m, width, height);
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

    s.radius = sector_steps::rimDistance(region, area, bounds, s.apex) + 0.5;
    return s;
}

bool insideSector(const Sector& s, cv::Point2d p) {
    const cv::Point2d v = p - s.apex;
    if (v.x * v.x + v.y * v.y > s.radius * s.radius) return false;
    // Right of the left edge and left of the right edge, looking down the fan.
    const double leftSide = s.leftEdge.y * v.x - s.leftEdge.x * v.y;
    const double rightSide = s.rightEdge.y * v.x - s.rightEdge.x * v.y;
    return leftSide >= 0.0 && rightSide <= 0.0;
}

}  // namespace orbelin_assess
