// Suzuki-Abe border following, reproducing cv::findContours with RETR_TREE and
// CHAIN_APPROX_NONE on 8-bit images bit for bit, in a single thread.
//
// Matching OpenCV exactly means following its bookkeeping, not only the
// published algorithm: border labels are seven bits wide and wrap, the
// "last border met" on a row is remembered by position at the first pixel of
// a run of equal values, and the parent of a border is looked up among all
// borders sharing that label, with a trace to pick between them.
#include "core/contour_tracing.h"

#include "core/border_starts.h"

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

using border_pixels::kBackground;
using border_pixels::kFirstLabel;
using border_pixels::kLabelMask;
using border_pixels::kRightEdge;
using border_pixels::kUnvisited;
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
constexpr std::array<int, kDirections> kDx = {1, 1, 0, -1, -1, -1, 0, 1};
constexpr std::array<int, kDirections> kDy = {0, -1, -1, -1, 0, 1, 1, 1};

constexpr int wrap(int direction) { return direction & (kDirections - 1); }
constexpr int opposite(int direction) { return wrap(direction + kDirections / 2); }
// Forced inline so that a constant direction folds into an address offset.
[[gnu::always_inline]] constexpr std::ptrdiff_t offsetOf(int direction, std::ptrdiff_t stride) {
    return kDy[static_cast<std::size_t>(wrap(direction))] * stride + kDx[static_cast<std::size_t>(wrap(direction))];
}

// A walk along one border, each step's search compiled for the direction
// back to the last pixel: the direction it finds, whether it passed east and
// the direction back from the next pixel are constants of the code taken, so
// the only value one step hands the next is the pixel, and the branches
// taken follow the border's shape.
template <typename Visit>
class BorderWalk {
public:
    BorderWalk(std::uint8_t* begin, std::ptrdiff_t stride, int first, const Visit& visit)
        : stride_(stride), begin_(begin), last_(begin + offsetOf(first, stride)), pixel_(begin), visit_(visit) {}

    const Visit& visit() const { return visit_; }

    // From the step whose search starts after direction from, until the
    // border closes, false, or a visit returns true, true.
    [[gnu::always_inline]] bool run(int from) {
        static_assert(kDirections == 8, "one case for each direction");
        for (;;) {
            switch (from) {
                case 0: from = search<0, 1>(); break;
                case 1: from = search<1, 2>(); break;
                case 2: from = search<2, 3>(); break;
                case 3: from = search<3, 4>(); break;
                case 4: from = search<4, 5>(); break;
                case 5: from = search<5, 6>(); break;
                case 6: from = search<6, 7>(); break;
                case 7: from = search<7, 8>(); break;
                default: return from == kStopped;
            }
        }
    }

private:
    static constexpr int kClosed = -1;
    static constexpr int kStopped = -2;

    // The search around the pixel from direction k on, counter-clockwise
    // after from: it stops by from + 8, back along the border, at the latest.
    // The direction back from the next pixel, or how the walk ended.
    template <int from, int k>
    [[gnu::always_inline]] int search() {
        if constexpr (k < from + kDirections) {
            if (pixel_[offsetOf(k, stride_)] == kBackground) return search<from, k + 1>();
        }
        if (visit_(pixel_, std::integral_constant<int, k>())) return kStopped;
        std::uint8_t* const next = pixel_ + offsetOf(k, stride_);
        // The border closes when it comes back to its start from the pixel it went on to from there.
        if (pixel_ == last_ && next == begin_) return kClosed;
        pixel_ = next;
        return opposite(k);
    }

    std::ptrdiff_t stride_;
    std::uint8_t* begin_;
    const std::uint8_t* last_;
    std::uint8_t* pixel_;
    // Held here, so that what a visit keeps stays in registers.
    Visit visit_;
};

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
    // borders start only where background and foreground meet, and the scan
    // stops only at the pixels where one does: the pixels in between matter
    // only to the parent of a border, looked up when one starts.
    bool run(cv::Point offset, std::size_t most) {
        shift_ = offset - cv::Point(1, 1);
        // The newest border of each label; older ones follow olderSameLabel.
        std::array<int, kLabelCount> newestByLabel;
        newestByLabel.fill(kNoBorder);
        int label = kFirstLabel;
        if (width_ < 3 || height_ < 3) {
            inTreeOrder();
            return true;
        }
        // The rows inside the frame of zeros are scanned as one run of bytes,
        // from the second pixel of the first to the last but one of the last;
        // a start found in the frame's columns, or between the rows of a view
        // into a larger image, is none.
        const std::ptrdiff_t end = std::ptrdiff_t{height_ - 2} * stride_ + width_ - 1;
        const auto nextStart = borderStartScan();
        int y = 0;
        int lastStartX = 0;  // 0 while no border has started on row y
        for (std::ptrdiff_t i = stride_ + 1;; ++i) {
            i = nextStart(pixels_, i, end);
            if (i == end) break;
            const auto atY = static_cast<int>(i / stride_);
            const auto x = static_cast<int>(i - atY * stride_);
            if (x < 1 || x >= width_ - 1) continue;
            if (atY != y) {
                y = atY;
                lastStartX = 0;
            }
            const std::ptrdiff_t row = std::ptrdiff_t{y} * stride_;
            const std::uint8_t* const pixels = pixels_ + row;
            const bool hole = pixels[x] == kBackground;
            const int before = pixels[x - 1];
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
            if (at(pixel + offsetOf(d, stride_)) != kBackground) return d;
        return -1;
    }

    // Walks the border from start, whose first foreground neighbour clockwise
    // is in direction first, calling visit(pixel, k) at each pixel on it: k is
    // the direction of the next pixel, found counter-clockwise after the one
    // back to the last pixel (from) and given as from + 1 .. from + 8, so a
    // visitor sees whether the search passed east. The walk ends when the
    // border closes, false, or when a visit returns true, true; given with
    // the visitor as the walk left it.
    template <typename Visit>
    [[gnu::always_inline]] std::pair<bool, Visit> walk(std::ptrdiff_t start, int first, const Visit& visit) const {
        BorderWalk<Visit> w(pixels_ + start, stride_, first, visit);
        const bool stopped = w.run(first);
        return {stopped, w.visit()};
    }

    // What following does at each pixel of a border: labels it, as a right
    // edge where the search passed east, and adds it to the points.
    struct Labelling {
        Tracer* tracer;
        // Plain pointers, the end read again after growing: the compiler
        // keeps them in registers across the byte stores that relabel
        // pixels only while nothing takes their address.
        TracedPoint* out;
        TracedPoint* room;
        int x, y;
        std::uint8_t label;

        template <int k>
        [[gnu::always_inline]] bool operator()(std::uint8_t* pixel, std::integral_constant<int, k>) {
            if constexpr (k > kDirections)
                *pixel = label | kRightEdge;
            else
                *pixel = *pixel == kUnvisited ? label : *pixel;
            if (out == room) [[unlikely]] {
                out = tracer->grow(out);
                room = tracer->points_.get() + tracer->pointRoom_;
            }
            *out++ = {x, y};
            x += kDx[static_cast<std::size_t>(wrap(k))];
            y += kDy[static_cast<std::size_t>(wrap(k))];
            return false;
        }
    };

    [[gnu::always_inline]] Border follow(std::ptrdiff_t start, cv::Point at, bool hole, int label) {
        Border border;
        border.first = used_;
        border.start = start;
        border.hole = hole;
        at += shift_;
        Labelling labelling{this, points_.get() + used_, points_.get() + pointRoom_, at.x, at.y,
                            static_cast<std::uint8_t>(label)};
        const int first = firstNeighbour(start, hole);
        if (first < 0) {
            set(start, label | kRightEdge);
            TracedPoint*& out = labelling.out;
            if (out == labelling.room) out = grow(out);
            *out++ = {at.x, at.y};
        } else {
            labelling = walk(start, first, labelling).second;
        }
        used_ = static_cast<std::size_t>(labelling.out - points_.get());
        border.last = used_;
        return border;
    }

    // More room for points once out has reached the end of the room: where
    // out stands in the new room.
    [[gnu::noinline]] TracedPoint* grow(const TracedPoint* out) {
        const auto used = static_cast<std::size_t>(out - points_.get());
        makeRoom(2 * pointRoom_, used);
        return points_.get() + used;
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
    [[gnu::noinline]] bool reaches(const Border& candidate, std::ptrdiff_t stop) const {
        const std::ptrdiff_t start = candidate.start;
        const int first = firstNeighbour(start, candidate.hole);
        if (first < 0) return start == stop;
        const std::uint8_t* const stopPixel = pixels_ + stop;
        auto passes = [&](const std::uint8_t* pixel, int k) {
            if (pixel != stopPixel) return false;
            if ((*pixel & kRightEdge) == 0) return true;
            for (int t = wrap(k - 1);; t = wrap(t - 1)) {
                if (pixel[offsetOf(t, stride_)] != kBackground) return false;
                if (t == kEast) return true;
            }
        };
        return walk(start, first, passes).first;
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
            // The border that labelled the pixel has its label and passes
            // through it: the last one left when none newer holds it in its box.
            const bool lastLeft = found == kNoBorder && candidate.olderSameLabel == kNoBorder;
            if (!lastLeft && !boxOf(candidate).contains(cv::Point(lastBorderX, y))) continue;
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
