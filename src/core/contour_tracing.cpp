// Suzuki-Abe border following, reproducing cv::findContours with RETR_TREE and
// CHAIN_APPROX_NONE on 8-bit images bit for bit, in a single thread.
//
// Matching OpenCV exactly means following its bookkeeping, not only the
// published algorithm: border labels are seven bits wide and wrap, the
// "last border met" on a row is remembered by position at the first pixel of
// a run of equal values, and the parent of a border is looked up among all
// borders sharing that label, with a trace to pick between them.
#include "core/serial_imgproc.h"

#include "core/byte_runs.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace orbelin {

namespace {

// Stands for the image frame: the hole every outermost border lies in.
constexpr int kFrame = -1;
constexpr int kNoBorder = -2;
constexpr int kNoChild = -1;

}  // namespace

// A point of a border as followed: a plain pair, so that room for many costs
// no construction.
struct TracedPoint {
    int x, y;
    operator cv::Point() const { return {x, y}; }
};

struct TracedBorder {
    std::size_t first = 0, last = 0;  // its points in the tracer's shared list
    int olderSameLabel = kNoBorder;   // the border that had its label before it
    // The box of its points, worked out only once a parent lookup needs it.
    std::optional<cv::Rect> box;
    std::ptrdiff_t start = 0;
    bool hole = false;
    int parent = kFrame;
    // Its children, in the order they were found, as a list through nextSibling.
    int firstChild = kNoChild, lastChild = kNoChild, nextSibling = kNoChild;
};

BorderScratch::BorderScratch() = default;
BorderScratch::~BorderScratch() = default;

namespace {

// States of a pixel in the working copy. A border gets a label; a border pixel
// whose east neighbour is background (where a scan leaves the object) also
// gets kRightEdge, which stops later borders from starting a hole there.
constexpr std::uint8_t kBackground = 0;
constexpr std::uint8_t kUnvisited = 1;
constexpr int kFirstLabel = 2;
constexpr int kLabelMask = 0x7f;
constexpr std::uint8_t kRightEdge = 0x80;
// After the largest label the counter resumes here, so once more than 126
// borders exist labels are shared.
constexpr int kWrappedLabel = 3;
constexpr int kLabelCount = kLabelMask + 1;

int nextLabel(int label) {
    const int next = (label + 1) & kLabelMask;
    return next == 0 ? kWrappedLabel : next;
}

// Neighbour directions, counter-clockwise on screen (y grows downwards).
constexpr int kEast = 0;
constexpr int kWest = 4;
constexpr int kDirections = 8;
const std::array<cv::Point, kDirections> kOffsets = {
    {{1, 0}, {1, -1}, {0, -1}, {-1, -1}, {-1, 0}, {-1, 1}, {0, 1}, {1, 1}}};

constexpr int wrap(int direction) { return direction & (kDirections - 1); }
constexpr int opposite(int direction) { return wrap(direction + kDirections / 2); }
// Both rounds of directions, so a search may run on past east unwrapped.
constexpr int kSteps = 2 * kDirections;

// Where the search around the next pixel of a border starts, by the direction
// the search here started after (from) and the one it found that pixel in
// (k, from + 1 .. from + 8). It would start after the direction back here, but
// neighbours this search found background are skipped: a straight step leaves
// the next search's first two neighbours among the last two passed here, a
// diagonal one its first among the last one. Background stays background, so
// the search there finds the same pixel.
constexpr std::array<std::array<std::uint8_t, kSteps>, kDirections> kNextSearchStart = [] {
    std::array<std::array<std::uint8_t, kSteps>, kDirections> starts{};
    for (int from = 0; from < kDirections; ++from) {
        for (int k = from + 1; k <= from + kDirections; ++k) {
            const int passed = k - from - 1;
            const bool diagonal = (k & 1) != 0;
            const int seen = diagonal ? std::min(passed, 1) : (passed >= 2 ? 2 : 0);
            starts[static_cast<std::size_t>(from)][static_cast<std::size_t>(k)] =
                static_cast<std::uint8_t>(opposite(k) + 1 + seen);
        }
    }
    return starts;
}();

// Borders held before the list grows: the bands and crossings traced here have few.
constexpr std::size_t kFewBorders = 8;

using Border = TracedBorder;

class Tracer {
public:
    // Works on `pixels`: the image with a one-pixel border of kBackground
    // around it, every other pixel kBackground or kUnvisited, rows of `stride`
    // bytes. Following relabels border pixels but leaves every non-zero pixel
    // non-zero.
    Tracer(std::uint8_t* pixels, int width, int height, std::ptrdiff_t stride, BorderScratch& scratch)
        : width_(width), height_(height), stride_(stride), pixels_(pixels), borders_(scratch.borders),
          points_(scratch.points), pointRoom_(scratch.pointRoom), pending_(scratch.pending),
          contours_(scratch.contours) {
        for (int k = 0; k < kSteps; ++k) {
            const cv::Point offset = kOffsets[static_cast<std::size_t>(wrap(k))];
            step_[static_cast<std::size_t>(k)] = offset.y * stride_ + offset.x;
        }
        borders_.clear();
        // Room for borders as long as the image's outline twice, before growing.
        const std::size_t room = 4 * (static_cast<std::size_t>(width) + static_cast<std::size_t>(height));
        if (pointRoom_ < room) makeRoom(room, 0);
        borders_.reserve(kFewBorders);
    }

    // The contours in OpenCV's order into the scratch's list; false, leaving
    // it unfinished, once there are more than `most`.
    //
    // Following turns no background pixel into foreground nor the reverse, so
    // the scan stops only where background and foreground meet: every border
    // starts at such a pixel, and the pixels in between matter only to the
    // parent of a border, looked up when one starts.
    bool run(cv::Point offset, std::size_t most) {
        shift_ = offset - cv::Point(1, 1);
        // The newest border of each label; older ones follow olderSameLabel.
        std::array<int, kLabelCount> newestByLabel;
        newestByLabel.fill(kNoBorder);
        int label = kFirstLabel;
        const int end = width_ - 1;
        for (int y = 1; y < height_ - 1; ++y) {
            const std::ptrdiff_t row = std::ptrdiff_t{y} * stride_;
            const std::uint8_t* const pixels = pixels_ + row;
            int lastStartX = 0;  // 0 while no border has started on this row
            bool afterBackground = true;
            for (int x = 1;; ++x) {
                x = afterBackground ? firstDiffering(pixels, x, end, kBackground)
                                    : firstEqual(pixels, x, end, kBackground);
                if (x == end) break;
                // Foreground starts at x after background, or background after foreground.
                const bool hole = !afterBackground;
                const int before = pixels[x - 1];
                const bool starts = hole ? (before & kRightEdge) == 0 : pixels[x] == kUnvisited;
                if (!starts) {
                    afterBackground = hole;
                    continue;
                }
                const int startX = hole ? x - 1 : x;
                const int lastBorderX = hole && before >= kFirstLabel ? startX : lastBorderMet(pixels, lastStartX, x);
                const int parent = lastBorderX <= 0 ? kFrame : findParent(newestByLabel, row, y, lastBorderX, hole);
                Border border = follow(row + startX, cv::Point(startX, y), hole, label);
                border.parent = parent;
                int& newest = newestByLabel[static_cast<std::size_t>(label)];
                border.olderSameLabel = newest;
                newest = static_cast<int>(borders_.size());
                borders_.push_back(std::move(border));
                if (borders_.size() > most) return false;
                label = nextLabel(label);
                lastStartX = startX;
                // x stays background after a hole starts and foreground after an outer border does.
                afterBackground = hole;
            }
        }
        inTreeOrder();
        return true;
    }

private:
    int at(std::ptrdiff_t index) const { return pixels_[index]; }
    void set(std::ptrdiff_t index, int value) { pixels_[index] = static_cast<std::uint8_t>(value); }
    bool isHole(int border) const { return border == kFrame || borders_[static_cast<std::size_t>(border)].hole; }

    // The border pixel met last before x on a row, as a scan keeping count
    // would have it: the first pixel of the last run of one label since the
    // border started at lastStartX, else that start (0 for none). Nothing is
    // relabelled between that start and x, so the pixels read now are the
    // ones such a scan would have read.
    static int lastBorderMet(const std::uint8_t* pixels, int lastStartX, int x) {
        for (int t = x - 1; t > lastStartX; --t)
            if (pixels[t] >= kFirstLabel && pixels[t] != pixels[t - 1]) return t;
        return lastStartX;
    }

    // First foreground neighbour clockwise from the background pixel the border
    // was entered beside; -1 for a lone pixel.
    int firstNeighbour(std::ptrdiff_t pixel, bool hole) const {
        const int entry = hole ? kEast : kWest;
        for (int d = wrap(entry - 1); d != entry; d = wrap(d - 1))
            if (at(pixel + step_[static_cast<std::size_t>(d)]) != kBackground) return d;
        return -1;
    }

    // Walks the border from start, whose first foreground neighbour clockwise
    // is in direction first, calling visit(pixel, k) at each pixel on it: k is
    // the direction of the next pixel, found counter-clockwise after the one
    // back to the last pixel (from) and given as from + 1 .. from + 8, so a
    // visitor sees whether the search passed east. The walk ends when the
    // border closes, false, or when a visit returns true, true.
    template <typename Visit>
    bool walk(std::ptrdiff_t start, int first, Visit visit) const {
        // Locals the compiler can keep apart from the pixels a visit stores to.
        const std::array<std::ptrdiff_t, kSteps> step = step_;
        std::uint8_t* const begin = pixels_ + start;
        // The border closes when it comes back to its start from this pixel.
        const std::uint8_t* const last = begin + step[static_cast<std::size_t>(first)];
        std::uint8_t* pixel = begin;
        int from = first;
        int search = first + 1;
        for (;;) {
            // It always stops: direction from leads back along the border.
            int k = search;
            while (pixel[step[static_cast<std::size_t>(k)]] == kBackground) ++k;
            if (visit(pixel, k)) return true;
            std::uint8_t* const next = pixel + step[static_cast<std::size_t>(k)];
            if (pixel == last && next == begin) return false;
            search = kNextSearchStart[static_cast<std::size_t>(from)][static_cast<std::size_t>(k)];
            pixel = next;
            from = opposite(k);
        }
    }

    Border follow(std::ptrdiff_t start, cv::Point position, bool hole, int label) {
        Border border;
        border.first = used_;
        border.start = start;
        border.hole = hole;
        position += shift_;
        // Written through plain pointers: the compiler cannot keep a vector's
        // end in a register across the byte stores that relabel pixels.
        TracedPoint* out = points_.get() + used_;
        TracedPoint* room = points_.get() + pointRoom_;
        const int first = firstNeighbour(start, hole);
        if (first < 0) {
            set(start, label | kRightEdge);
            if (out == room) grow(out, room);
            *out++ = {position.x, position.y};
        } else {
            const auto rightEdge = static_cast<std::uint8_t>(label | kRightEdge);
            const auto labelled = static_cast<std::uint8_t>(label);
            walk(start, first, [&](std::uint8_t* pixel, int k) {
                if (k > kDirections)
                    *pixel = rightEdge;
                else if (*pixel == kUnvisited)
                    *pixel = labelled;
                if (out == room) grow(out, room);
                *out++ = {position.x, position.y};
                position += kOffsets[static_cast<std::size_t>(wrap(k))];
                return false;
            });
        }
        used_ = static_cast<std::size_t>(out - points_.get());
        border.last = used_;
        return border;
    }

    // More room for points once out has reached room, its end.
    void grow(TracedPoint*& out, TracedPoint*& room) {
        const auto used = static_cast<std::size_t>(out - points_.get());
        makeRoom(2 * pointRoom_, used);
        out = points_.get() + used;
        room = points_.get() + pointRoom_;
    }

    // Room for `room` points, the first `kept` of those held kept.
    void makeRoom(std::size_t room, std::size_t kept) {
        std::unique_ptr<TracedPoint[]> more(new TracedPoint[room]);
        std::copy_n(points_.get(), kept, more.get());
        points_ = std::move(more);
        pointRoom_ = room;
    }

    // The box of a border's points, in padded coordinates.
    const cv::Rect& boxOf(Border& border) const {
        if (!border.box) {
            const TracedPoint* p = points_.get() + border.first;
            const TracedPoint* const end = points_.get() + border.last;
            cv::Point low = *p, high = *p;
            for (++p; p != end; ++p) {
                low = cv::Point(std::min(low.x, p->x), std::min(low.y, p->y));
                high = cv::Point(std::max(high.x, p->x), std::max(high.y, p->y));
            }
            border.box = cv::Rect(low - shift_, high - shift_ + cv::Point(1, 1));
        }
        return *border.box;
    }

    // Whether the border of candidate counts as passing through stop. A border
    // can visit a right-edge pixel more than once; only the visit after which
    // no foreground lies clockwise down to east counts, as in OpenCV.
    bool reaches(const Border& candidate, std::ptrdiff_t stop) const {
        const std::ptrdiff_t start = candidate.start;
        const int first = firstNeighbour(start, candidate.hole);
        if (first < 0) return start == stop;
        const std::uint8_t* const stopPixel = pixels_ + stop;
        return walk(start, first, [&](const std::uint8_t* pixel, int k) {
            if (pixel != stopPixel) return false;
            if ((*pixel & kRightEdge) == 0) return true;
            for (int t = wrap(k - 1);; t = wrap(t - 1)) {
                if (pixel[step_[static_cast<std::size_t>(t)]] != kBackground) return false;
                if (t == kEast) return true;
            }
        });
    }

    // The border whose pixel at (lastBorderX, y) was met last decides the
    // parent. Several borders may share its label; the newest whose box holds
    // the pixel is taken unless an older one really passes through it.
    int findParent(const std::array<int, kLabelCount>& newestByLabel, std::ptrdiff_t row, int y,
                   int lastBorderX, bool hole) {
        const std::ptrdiff_t stop = row + lastBorderX;
        int found = kNoBorder;
        for (int b = newestByLabel[static_cast<std::size_t>(at(stop) & kLabelMask)]; b != kNoBorder;
             b = borders_[static_cast<std::size_t>(b)].olderSameLabel) {
            Border& candidate = borders_[static_cast<std::size_t>(b)];
            if (!boxOf(candidate).contains(cv::Point(lastBorderX, y))) continue;
            if (found != kNoBorder && reaches(borders_[static_cast<std::size_t>(found)], stop)) break;
            found = b;
        }
        CV_Assert(found != kNoBorder);
        // A border of the same kind is a sibling, so the parent is its parent.
        if (isHole(found) == hole) found = borders_[static_cast<std::size_t>(found)].parent;
        CV_Assert(isHole(found) != hole);
        return found;
    }

    // Depth-first, parent before children, each generation newest first: the
    // order OpenCV's contour tree is flattened in.
    void inTreeOrder() {
        std::vector<int>& pending = pending_;
        pending.clear();
        for (std::size_t i = 0; i < borders_.size(); ++i) {
            const int parent = borders_[i].parent;
            if (parent == kFrame) {
                pending.push_back(static_cast<int>(i));
                continue;
            }
            Border& p = borders_[static_cast<std::size_t>(parent)];
            if (p.lastChild == kNoChild)
                p.firstChild = static_cast<int>(i);
            else
                borders_[static_cast<std::size_t>(p.lastChild)].nextSibling = static_cast<int>(i);
            p.lastChild = static_cast<int>(i);
        }
        // The lists already held keep their room for the new contours.
        contours_.resize(borders_.size());
        for (std::size_t k = 0; !pending.empty(); ++k) {
            const auto i = static_cast<std::size_t>(pending.back());
            pending.pop_back();
            const Border& b = borders_[i];
            contours_[k].assign(points_.get() + b.first, points_.get() + b.last);
            for (int c = b.firstChild; c != kNoChild; c = borders_[static_cast<std::size_t>(c)].nextSibling)
                pending.push_back(c);
        }
    }

    int width_;
    int height_;
    std::ptrdiff_t stride_;
    std::array<std::ptrdiff_t, kSteps> step_{};
    cv::Point shift_;  // from padded coordinates to the caller's
    std::uint8_t* pixels_;
    std::vector<Border>& borders_;
    std::unique_ptr<TracedPoint[]>& points_;
    std::size_t& pointRoom_;
    std::size_t used_ = 0;
    std::vector<int>& pending_;
    Contours& contours_;
};

}  // namespace

Contours traceContours(const cv::Mat& image, int level, cv::Point offset) {
    CV_CheckType(image.type(), image.type() == CV_8UC1, "traceContours needs CV_8UC1");
    const int width = image.cols + 2, height = image.rows + 2;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), kBackground);
    for (int y = 0; y < image.rows; ++y) {
        const std::uint8_t* src = image.ptr<std::uint8_t>(y);
        std::uint8_t* dst = &pixels[static_cast<std::size_t>((y + 1) * width + 1)];
        for (int x = 0; x < image.cols; ++x) dst[x] = src[x] > level ? kUnvisited : kBackground;
    }
    BorderScratch scratch;
    Tracer(pixels.data(), width, height, width, scratch).run(offset, SIZE_MAX);
    return std::move(scratch.contours);
}

std::optional<Contours> traceBorderedInPlace(cv::Mat& bordered, cv::Point offset, std::size_t most) {
    BorderScratch scratch;
    if (!traceBorderedInPlace(bordered, offset, most, scratch)) return std::nullopt;
    return std::move(scratch.contours);
}

const Contours* traceBorderedInPlace(cv::Mat& bordered, cv::Point offset, std::size_t most,
                                     BorderScratch& scratch) {
    CV_CheckType(bordered.type(), bordered.type() == CV_8UC1, "traceBorderedInPlace needs CV_8UC1");
    CV_Assert(bordered.rows >= 2 && bordered.cols >= 2);
    const bool whole = Tracer(bordered.ptr<std::uint8_t>(), bordered.cols, bordered.rows,
                              static_cast<std::ptrdiff_t>(bordered.step[0]), scratch)
                           .run(offset, most);
    return whole ? &scratch.contours : nullptr;
}

}  // namespace orbelin
