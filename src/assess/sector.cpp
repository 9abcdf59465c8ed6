#include "assess/sector.h"

#include "core/serial_imgproc.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace orbelin_assess {

namespace {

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

using Mask = std::vector<uint8_t>;

// One pass of a square's erosion or dilation along rows (step 1) or
// columns (step width), with pixels beyond the bounds left out of the
// window, as OpenCV's default border does for both.
void filterLines(Mask& m, int width, int height, bool alongRows, bool erode) {
    const int lines = alongRows ? height : width, length = alongRows ? width : height;
    const std::ptrdiff_t step = alongRows ? 1 : width, lineStep = alongRows ? width : 1;
    std::vector<int> prefix(static_cast<std::size_t>(length) + 1);
    for (int l = 0; l < lines; ++l) {
        uint8_t* line = m.data() + l * lineStep;
        for (int i = 0; i < length; ++i) prefix[i + 1] = prefix[i] + line[i * step];
        for (int i = 0; i < length; ++i) {
            const int lo = std::max(0, i - kCleanupRadius), hi = std::min(length, i + kCleanupRadius + 1);
            const int set = prefix[hi] - prefix[lo];
            line[i * step] = erode ? set == hi - lo : set > 0;
        }
    }
}

void morph(Mask& m, int width, int height, bool erode) {
    filterLines(m, width, height, true, erode);
    filterLines(m, width, height, false, erode);
}

// The largest 8-connected region of the mask, left as the only one set.
std::size_t keepLargestRegion(Mask& m, int width, int height) {
    std::vector<int32_t> region(m.size(), 0);
    std::vector<std::size_t> sizes{0};
    std::vector<std::size_t> stack;
    for (std::size_t start = 0; start < m.size(); ++start) {
        if (!m[start] || region[start]) continue;
        const auto id = static_cast<int32_t>(sizes.size());
        std::size_t size = 0;
        stack.push_back(start);
        region[start] = id;
        while (!stack.empty()) {
            const std::size_t p = stack.back();
            stack.pop_back();
            ++size;
            const int x = static_cast<int>(p % width), y = static_cast<int>(p / width);
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    if (nx < 0 || ny < 0 || nx >= width || ny >= height) continue;
                    const std::size_t q = static_cast<std::size_t>(ny) * width + nx;
                    if (m[q] && !region[q]) {
                        region[q] = id;
                        stack.push_back(q);
                    }
                }
        }
        sizes.push_back(size);
    }
    const auto largest = static_cast<int32_t>(std::max_element(sizes.begin(), sizes.end()) - sizes.begin());
    for (std::size_t p = 0; p < m.size(); ++p) m[p] = largest != 0 && region[p] == largest;
    return sizes[static_cast<std::size_t>(largest)];
}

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

}  // namespace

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
    Mask m(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = grey.ptr<uint8_t>(y);
        for (int x = 0; x < width; ++x) m[static_cast<std::size_t>(y) * width + x] = row[x] > kEchoLevel;
    }
    morph(m, width, height, false);  // closing: dilation, then erosion
    morph(m, width, height, true);
    morph(m, width, height, true);   // opening: erosion, then dilation
    morph(m, width, height, false);
    const std::size_t area = keepLargestRegion(m, width, height);
    if (static_cast<double>(area) < kLeastAreaShare * width * height) return std::nullopt;

    // Each row's extent. Scan conversion fills the pixels whose centres
    // lie inside the fan, so an edge passes on average half a pixel beyond
    // the centre of its row's extreme pixel.
    std::vector<int> left(height, -1), right(height, -1);
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = m.data() + static_cast<std::size_t>(y) * width;
        for (int x = 0; x < width; ++x)
            if (row[x]) {
                if (left[y] < 0) left[y] = x;
                right[y] = x;
            }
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

    std::vector<double> reach;
    reach.reserve(area);
    for (int y = 0; y < height; ++y)
        for (int x = left[y]; x >= 0 && x <= right[y]; ++x)
            if (m[static_cast<std::size_t>(y) * width + x])
                reach.push_back(std::hypot(x + bounds.x - s.apex.x, y + bounds.y - s.apex.y));
    const auto rim = reach.begin() + static_cast<std::ptrdiff_t>(kRimShare * static_cast<double>(reach.size() - 1));
    std::nth_element(reach.begin(), rim, reach.end());
    s.radius = *rim + 0.5;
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
