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

struct TracedBorder {
    std::size_t first = 0, last = 0;  // its points in the tracer's shared list
    int olderSameLabel = kNoBorder;   // the border that had its label before it
    cv::Rect box;  // in padded coordinates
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

int wrap(int direction) { return direction & (kDirections - 1); }
int opposite(int direction) { return wrap(direction + kDirections / 2); }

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
          points_(scratch.points), pending_(scratch.pending), contours_(scratch.contours) {
        for (int d = 0; d < kDirections; ++d) step_[d] = kOffsets[d].y * stride_ + kOffsets[d].x;
        borders_.clear();
        points_.clear();
        // Room for borders as long as the image's outline twice, before growing.
        points_.reserve(4 * (static_cast<std::size_t>(width) + static_cast<std::size_t>(height)));
        borders_.reserve(kFewBorders);
    }

    // The contours in OpenCV's order into the scratch's list; false, leaving
    // it unfinished, once there are more than `most`.
    bool run(cv::Point offset, std::size_t most) {
        const cv::Point shift = offset - cv::Point(1, 1);
        // The newest border of each label; older ones follow olderSameLabel.
        std::array<int, kLabelCount> newestByLabel;
        newestByLabel.fill(kNoBorder);
        int label = kFirstLabel;
        for (int y = 1; y < height_ - 1; ++y) {
            const std::ptrdiff_t row = std::ptrdiff_t{y} * stride_;
            int prev = kBackground;
            int lastBorderX = 0;  // 0 while no border has been met on this row
            for (int x = 1; x < width_ - 1; ++x) {
                x = skipRun(row, x, width_ - 1, prev);
                if (x == width_ - 1) break;
                const int p = at(row + x);
                if (p == prev) continue;
                const bool outer = prev == kBackground && p == kUnvisited;
                const bool hole = !outer && p == kBackground && prev != kBackground && (prev & kRightEdge) == 0;
                if (!outer && !hole) {
                    prev = p;
                    if (p >= kFirstLabel) lastBorderX = x;
                    continue;
                }
                if (hole && prev >= kFirstLabel) lastBorderX = x - 1;
                const int parent = lastBorderX <= 0 ? kFrame : findParent(newestByLabel, row, y, lastBorderX, hole);
                const int startX = hole ? x - 1 : x;
                Border border = follow(row + startX, cv::Point(startX, y), hole, label, shift);
                border.parent = parent;
                int& newest = newestByLabel[static_cast<std::size_t>(label)];
                border.olderSameLabel = newest;
                newest = static_cast<int>(borders_.size());
                borders_.push_back(std::move(border));
                if (borders_.size() > most) return false;
                label = nextLabel(label);
                lastBorderX = startX;
                // Following may have relabelled this pixel; the scan goes on from its new value.
                prev = at(row + x);
            }
        }
        inTreeOrder();
        return true;
    }

private:
    int at(std::ptrdiff_t index) const { return pixels_[index]; }

    // The first column from x on, before end, whose pixel differs from value:
    // the scan does nothing on a run of equal pixels.
    int skipRun(std::ptrdiff_t row, int x, int end, int value) const {
        return firstDiffering(pixels_ + row, x, end, static_cast<std::uint8_t>(value));
    }
    void set(std::ptrdiff_t index, int value) { pixels_[index] = static_cast<std::uint8_t>(value); }
    bool isHole(int border) const { return border == kFrame || borders_[static_cast<std::size_t>(border)].hole; }

    // First foreground neighbour clockwise from the background pixel the border
    // was entered beside; -1 for a lone pixel.
    int firstNeighbour(std::ptrdiff_t pixel, bool hole) const {
        const int entry = hole ? kEast : kWest;
        for (int d = wrap(entry - 1); d != entry; d = wrap(d - 1))
            if (at(pixel + step_[d]) != kBackground) return d;
        return -1;
    }

    // First foreground neighbour counter-clockwise after direction from, as
    // from + 1 .. from + 8 so callers can see whether the search passed east.
    // It always stops: direction from leads back along the border.
    int nextNeighbour(std::ptrdiff_t pixel, int from) const {
        int k = from + 1;
        while (at(pixel + step_[wrap(k)]) == kBackground) ++k;
        return k;
    }

    Border follow(std::ptrdiff_t start, cv::Point position, bool hole, int label, cv::Point shift) {
        Border border;
        border.first = points_.size();
        border.start = start;
        border.hole = hole;
        cv::Point low = position, high = position;
        const int first = firstNeighbour(start, hole);
        if (first < 0) {
            set(start, label | kRightEdge);
            points_.push_back(position + shift);
        } else {
            // The border closes when it comes back to start from this pixel.
            const std::ptrdiff_t last = start + step_[first];
            std::ptrdiff_t pixel = start;
            int from = first;
            for (;;) {
                const int k = nextNeighbour(pixel, from);
                const int direction = wrap(k);
                if (k > kDirections) {
                    set(pixel, label | kRightEdge);
                } else if (at(pixel) == kUnvisited) {
                    set(pixel, label);
                }
                points_.push_back(position + shift);
                low = cv::Point(std::min(low.x, position.x), std::min(low.y, position.y));
                high = cv::Point(std::max(high.x, position.x), std::max(high.y, position.y));
                position += kOffsets[direction];
                const std::ptrdiff_t next = pixel + step_[direction];
                if (pixel == last && next == start) break;
                pixel = next;
                from = opposite(direction);
            }
        }
        border.last = points_.size();
        border.box = cv::Rect(low, high + cv::Point(1, 1));
        return border;
    }

    // Whether the border of candidate counts as passing through stop. A border
    // can visit a right-edge pixel more than once; only the visit after which
    // no foreground lies clockwise down to east counts, as in OpenCV.
    bool reaches(const Border& candidate, std::ptrdiff_t stop) const {
        const std::ptrdiff_t start = candidate.start;
        const int first = firstNeighbour(start, candidate.hole);
        if (first < 0) return start == stop;
        const std::ptrdiff_t last = start + step_[first];
        std::ptrdiff_t pixel = start;
        int from = first;
        for (;;) {
            const int k = nextNeighbour(pixel, from);
            if (pixel == stop) {
                if ((at(pixel) & kRightEdge) == 0) return true;
                for (int t = wrap(k - 1);; t = wrap(t - 1)) {
                    if (at(pixel + step_[t]) != kBackground) break;
                    if (t == kEast) return true;
                }
            }
            const std::ptrdiff_t next = pixel + step_[wrap(k)];
            if (pixel == last && next == start) return false;
            pixel = next;
            from = opposite(wrap(k));
        }
    }

    // The border whose pixel at (lastBorderX, y) was met last decides the
    // parent. Several borders may share its label; the newest whose box holds
    // the pixel is taken unless an older one really passes through it.
    int findParent(const std::array<int, kLabelCount>& newestByLabel, std::ptrdiff_t row, int y,
                   int lastBorderX, bool hole) const {
        const std::ptrdiff_t stop = row + lastBorderX;
        int found = kNoBorder;
        for (int b = newestByLabel[static_cast<std::size_t>(at(stop) & kLabelMask)]; b != kNoBorder;
             b = borders_[static_cast<std::size_t>(b)].olderSameLabel) {
            const Border& candidate = borders_[static_cast<std::size_t>(b)];
            if (!candidate.box.contains(cv::Point(lastBorderX, y))) continue;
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
            contours_[k].assign(points_.begin() + static_cast<std::ptrdiff_t>(b.first),
                                points_.begin() + static_cast<std::ptrdiff_t>(b.last));
            for (int c = b.firstChild; c != kNoChild; c = borders_[static_cast<std::size_t>(c)].nextSibling)
                pending.push_back(c);
        }
    }

    int width_;
    int height_;
    std::ptrdiff_t stride_;
    std::array<std::ptrdiff_t, kDirections> step_{};
    std::uint8_t* pixels_;
    std::vector<Border>& borders_;
    std::vector<cv::Point>& points_;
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
