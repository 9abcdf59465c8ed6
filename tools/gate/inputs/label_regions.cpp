#include "gate/inputs/label_regions.h"

#include <array>
#include <cstdint>
#include <limits>
#include <vector>

namespace orbelin_gate {

namespace {

constexpr int kValues = 256;
constexpr int kDirections = 8;
// OpenCV's chain codes: right, up-right, up, up-left, left, down-left, down, down-right.
constexpr std::array<int, kDirections> kDx = {1, 1, 0, -1, -1, -1, 0, 1};
constexpr std::array<int, kDirections> kDy = {0, -1, -1, -1, 0, 1, 1, 1};
constexpr int kLeft = 4;
// A background pixel's entry: below every root's, which is minus its area.
constexpr int32_t kBackground = std::numeric_limits<int32_t>::min();

// Each pixel's region, by pixel index (y * width + x). While the regions
// are joined, an entry leads towards the region's root, its first pixel in
// raster order; afterwards a root holds minus its region's area and every
// other pixel of it the root's index.
class Regions {
public:
    explicit Regions(const cv::Mat& map) : map_(map), width_(map.cols), height_(map.rows) {
        entry_.assign(static_cast<size_t>(width_) * static_cast<size_t>(height_), kBackground);
        join();
        count();
    }

    int32_t area(size_t root) const { return -entry_[root]; }
    bool isRoot(size_t i) const { return entry_[i] < 0 && entry_[i] != kBackground; }
    int32_t rootOf(size_t i) const { return isRoot(i) ? static_cast<int32_t>(i) : entry_[i]; }
    bool inRegion(int x, int y, int32_t root) const {
        if (x < 0 || y < 0 || x >= width_ || y >= height_) return false;
        const size_t i = index(x, y);
        return static_cast<int32_t>(i) == root || entry_[i] == root;
    }
    size_t index(int x, int y) const { return static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x); }
    uint8_t value(int x, int y) const { return map_.ptr<uint8_t>(y)[x]; }
    int width() const { return width_; }
    int height() const { return height_; }

private:
    int32_t find(int32_t i) {
        while (entry_[static_cast<size_t>(i)] != i) {
            const int32_t up = entry_[static_cast<size_t>(entry_[static_cast<size_t>(i)])];
            entry_[static_cast<size_t>(i)] = up;  // path halving
            i = up;
        }
        return i;
    }
    // The root of the joined region stays the earlier one, its first pixel.
    void unite(int32_t a, int32_t b) {
        a = find(a);
        b = find(b);
        if (a < b) entry_[static_cast<size_t>(b)] = a;
        else if (b < a) entry_[static_cast<size_t>(a)] = b;
    }

    // Each pixel with its already-visited neighbours of the same value:
    // left, up-left, up and up-right.
    void join() {
        for (int y = 0; y < height_; ++y) {
            const uint8_t* row = map_.ptr<uint8_t>(y);
            const uint8_t* above = y > 0 ? map_.ptr<uint8_t>(y - 1) : nullptr;
            for (int x = 0; x < width_; ++x) {
                const uint8_t v = row[x];
                if (!v) continue;
                const auto i = static_cast<int32_t>(index(x, y));
                entry_[static_cast<size_t>(i)] = i;
                if (x > 0 && row[x - 1] == v) unite(i, i - 1);
                if (!above) continue;
                const int32_t up = i - width_;
                if (x > 0 && above[x - 1] == v) unite(i, up - 1);
                if (above[x] == v) unite(i, up);
                if (x + 1 < width_ && above[x + 1] == v) unite(i, up + 1);
            }
        }
    }

    // In raster order a root comes before the rest of its region, so each
    // entry's parent is final by the time the entry is read.
    void count() {
        for (size_t i = 0; i < entry_.size(); ++i) {
            const int32_t e = entry_[i];
            if (e == kBackground) continue;
            if (static_cast<size_t>(e) == i) {
                entry_[i] = -1;
                continue;
            }
            const int32_t parent = entry_[static_cast<size_t>(e)];
            const int32_t root = parent < 0 ? e : parent;
            entry_[i] = root;
            --entry_[static_cast<size_t>(root)];
        }
    }

    const cv::Mat& map_;
    int width_, height_;
    std::vector<int32_t> entry_;
};

// Of the regions of value `v` as large as `first`, the first in raster
// order, the one that begins first in block order: `first` begins in the
// least row of blocks, and only regions whose first pixel lies in that row
// of blocks can begin in it.
int32_t firstInBlockOrder(const Regions& r, uint8_t v, int32_t first) {
    const int32_t area = r.area(static_cast<size_t>(first));
    const int blockRow = first / r.width() / 2;
    for (int x = 0; x < r.width(); x += 2)
        for (int k = 0; k < 4; ++k) {
            const int px = x + (k & 1), py = 2 * blockRow + (k >> 1);
            if (px >= r.width() || py >= r.height() || r.value(px, py) != v) continue;
            const int32_t root = r.rootOf(r.index(px, py));
            if (root / r.width() / 2 == blockRow && r.area(static_cast<size_t>(root)) == area) return root;
        }
    return first;  // not reached: `first` lies in that row of blocks
}

// Each value's largest region: the first of equal area in the order
// OpenCV's block-based labelling numbers them, by the first 2x2 block
// (rows 2r and 2r+1, columns 2c and 2c+1) holding a pixel of the region.
std::array<int32_t, kValues> largestRegions(const Regions& r) {
    std::array<int32_t, kValues> best{}, ties{};
    best.fill(-1);
    for (int y = 0; y < r.height(); ++y)
        for (int x = 0; x < r.width(); ++x) {
            const size_t i = r.index(x, y);
            if (!r.isRoot(i)) continue;
            const uint8_t v = r.value(x, y);
            const int32_t b = best[v];
            if (b < 0 || r.area(i) > r.area(static_cast<size_t>(b))) {
                best[v] = static_cast<int32_t>(i);
                ties[v] = 1;
            } else if (r.area(i) == r.area(static_cast<size_t>(b))) {
                ++ties[v];
            }
        }
    for (int v = 1; v < kValues; ++v)
        if (ties[v] > 1) best[v] = firstInBlockOrder(r, static_cast<uint8_t>(v), best[v]);
    return best;
}

// The region's outer border from its first pixel, as OpenCV's border
// following (findContours, RETR_EXTERNAL, CHAIN_APPROX_NONE) writes it.
void followBorder(const Regions& r, int32_t root, FrameStructures& out) {
    const cv::Point start(root % r.width(), root / r.width());
    const auto in = [&](cv::Point p) { return r.inRegion(p.x, p.y, root); };
    const auto step = [](cv::Point p, int s) { return cv::Point(p.x + kDx[static_cast<size_t>(s)], p.y + kDy[static_cast<size_t>(s)]); };
    const size_t first = out.points.size();
    int s = kLeft;
    cv::Point next;
    do {
        s = (s - 1) & (kDirections - 1);
        next = step(start, s);
    } while (!in(next) && s != kLeft);
    if (s == kLeft) {
        out.points.push_back(OutlinePoint{start.x, start.y});
    } else {
        const cv::Point second = next;
        cv::Point here = start;
        for (;;) {
            // The next border pixel counter-clockwise from where we came,
            // up to a full turn and back to the same direction.
            const int from = s;
            cv::Point ahead;
            for (int turn = from + 1; turn <= from + kDirections; ++turn) {
                s = turn & (kDirections - 1);
                ahead = step(here, s);
                if (in(ahead)) break;
            }
            out.points.push_back(OutlinePoint{here.x, here.y});
            if (ahead == start && here == second) break;
            here = ahead;
            s = (s + kDirections / 2) & (kDirections - 1);
        }
    }
    SegmentRecord record{};
    record.label = r.value(start.x, start.y);
    record.pointCount = static_cast<int32_t>(out.points.size() - first);
    out.records.push_back(record);
}

}  // namespace

FrameStructures structuresOfLabels(const cv::Mat& labelMap) {
    const Regions regions(labelMap);
    const std::array<int32_t, kValues> largest = largestRegions(regions);
    FrameStructures out;
    for (int v = 1; v < kValues; ++v)
        if (largest[v] >= 0) followBorder(regions, largest[v], out);
    return out;
}

}  // namespace orbelin_gate
