#include "core/thick_line_raster.h"

#include <opencv2/core.hpp>

#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>

namespace orbelin {

namespace {

// OpenCV draws thick lines in fixed point with 16 fraction bits.
constexpr int kFractionBits = 16;
constexpr int64_t kOne = int64_t{1} << kFractionBits;
constexpr int64_t kHalf = kOne / 2;
// Half of the thickness 2, in fixed point: how far the polygon's sides lie
// from the segment.
constexpr double kHalfThickness = static_cast<double>(kOne);

struct FixedPoint {
    int64_t x, y;
};

// Fixed point to pixel, halves rounded up (an arithmetic shift, as OpenCV's).
int64_t pixelOf(int64_t fixed) { return (fixed + kHalf) >> kFractionBits; }

// `value` moved as OpenCV moves a clipped end onto a border: by `toBorder`
// times rise over run, in double precision, truncated.
int64_t movedAlong(int64_t value, int64_t toBorder, int64_t rise, int64_t run) {
    return value + static_cast<int64_t>(static_cast<double>(toBorder) * static_cast<double>(rise) /
                                        static_cast<double>(run));
}

// OpenCV's clipping of a fixed-point segment to [0, width) x [0, height): the
// first end onto a horizontal border, then the second (along the line through
// the moved first end), then each onto a vertical border. False when nothing of
// the segment is left.
bool clipToFrame(int64_t width, int64_t height, FixedPoint& p1, FixedPoint& p2) {
    const int64_t right = width - 1, bottom = height - 1;
    const auto xCode = [right](const FixedPoint& p) { return (p.x < 0) + (p.x > right) * 2; };
    const auto code = [&](const FixedPoint& p) { return xCode(p) + (p.y < 0) * 4 + (p.y > bottom) * 8; };
    int c1 = code(p1), c2 = code(p2);
    if ((c1 & c2) == 0 && (c1 | c2) != 0) {
        if (c1 & 12) {
            const int64_t a = c1 < 8 ? 0 : bottom;
            p1.x = movedAlong(p1.x, a - p1.y, p2.x - p1.x, p2.y - p1.y);
            p1.y = a;
            c1 = xCode(p1);
        }
        if (c2 & 12) {
            const int64_t a = c2 < 8 ? 0 : bottom;
            p2.x = movedAlong(p2.x, a - p2.y, p2.x - p1.x, p2.y - p1.y);
            p2.y = a;
            c2 = xCode(p2);
        }
        if ((c1 & c2) == 0 && (c1 | c2) != 0) {
            if (c1) {
                const int64_t a = c1 == 1 ? 0 : right;
                p1.y = movedAlong(p1.y, a - p1.x, p2.y - p1.y, p2.x - p1.x);
                p1.x = a;
                c1 = 0;
            }
            if (c2) {
                const int64_t a = c2 == 1 ? 0 : right;
                p2.y = movedAlong(p2.y, a - p2.x, p2.y - p1.y, p2.x - p1.x);
                p2.x = a;
                c2 = 0;
            }
        }
    }
    return (c1 | c2) == 0;
}

// Writes the runs of a drawing that fall in its window into that window.
class WindowWriter {
public:
    WindowWriter(cv::Mat& window, cv::Point origin, cv::Size frame, uint8_t value)
        : window_(window), origin_(origin), value_(value),
          area_(cv::Rect(cv::Point(0, 0), frame) & cv::Rect(origin, window.size())) {}

    const cv::Rect& area() const { return area_; }

    void run(int64_t y, int64_t x1, int64_t x2) {
        uint8_t* row = window_.ptr<uint8_t>(static_cast<int>(y - origin_.y));
        std::fill(row + (x1 - origin_.x), row + (x2 - origin_.x) + 1, value_);
    }

private:
    cv::Mat& window_;
    cv::Point origin_;
    uint8_t value_;
    cv::Rect area_;
};

// Collects the smallest rectangle holding every run of a drawing in the frame.
class BoundsCollector {
public:
    explicit BoundsCollector(cv::Size frame) : area_(cv::Point(0, 0), frame) {}

    const cv::Rect& area() const { return area_; }

    void run(int64_t y, int64_t x1, int64_t x2) {
        left_ = std::min(left_, x1);
        right_ = std::max(right_, x2);
        top_ = std::min(top_, y);
        bottom_ = std::max(bottom_, y);
    }

    cv::Rect bounds() const {
        if (right_ < left_) return cv::Rect();
        return cv::Rect(static_cast<int>(left_), static_cast<int>(top_),
                        static_cast<int>(right_ - left_ + 1), static_cast<int>(bottom_ - top_ + 1));
    }

private:
    cv::Rect area_;
    int64_t left_ = INT64_MAX, right_ = INT64_MIN, top_ = INT64_MAX, bottom_ = INT64_MIN;
};

// Traces the drawing of thick lines into a frame-sized image and hands the
// part of each run of pixels that falls in the sink's area (a part of the
// frame) to the sink. Work outside the area is skipped: stepping along an edge
// or down the filled rows starts at the area's first column or row, a whole
// number of integer steps from the start, so the position reached is the one
// OpenCV reaches by stepping one by one.
template <class Sink>
class ThickLineTracer {
public:
    ThickLineTracer(cv::Size frame, Sink& sink) : frame_(frame), sink_(sink), area_(sink.area()) {}

    void line(cv::Point from, cv::Point to) {
        if (area_.empty()) return;
        if (from != to) {
            const FixedPoint p0{from.x * kOne, from.y * kOne}, p1{to.x * kOne, to.y * kOne};
            // The polygon's corners lie one pixel to each side of the ends,
            // along the segment's normal rounded to fixed point.
            const double dx = static_cast<double>(from.x) - to.x;
            const double dy = static_cast<double>(to.y) - from.y;
            const double scale = kHalfThickness / std::sqrt(dx * dx + dy * dy);
            const int64_t nx = cvRound(dy * scale), ny = cvRound(dx * scale);
            const FixedPoint corners[4] = {{p0.x + nx, p0.y + ny},
                                           {p0.x - nx, p0.y - ny},
                                           {p1.x - nx, p1.y - ny},
                                           {p1.x + nx, p1.y + ny}};
            for (int i = 0; i < 4; ++i) edge(corners[(i + 3) % 4], corners[i]);
            fill(corners);
        }
        cap(from);
        cap(to);
    }

private:
    // An edge of the polygon, drawn with shift 16: clipped to the frame, then
    // stepped one pixel at a time along its longer extent from the end with
    // the smaller coordinate there, the other coordinate accumulating a fixed
    // step; the far end's pixel is set first.
    void edge(FixedPoint p1, FixedPoint p2) {
        if (!clipToFrame(frame_.width * kOne, frame_.height * kOne, p1, p2)) return;
        int64_t dx = p2.x - p1.x, dy = p2.y - p1.y;
        const int64_t ax = std::abs(dx), ay = std::abs(dy);
        const bool alongX = ax > ay;
        if (alongX ? dx < 0 : dy < 0) {
            std::swap(p1, p2);
            dx = -dx;
            dy = -dy;
        }
        pixel(pixelOf(p2.x), pixelOf(p2.y));
        p1.x += kHalf;
        p1.y += kHalf;
        if (alongX) {
            // Multiplied rather than shifted up: dy may be negative.
            const int64_t step = dy * kOne / (ax | 1), count = ax >> kFractionBits;
            const int64_t x0 = p1.x >> kFractionBits;
            const int64_t first = std::max<int64_t>(0, area_.x - x0);
            const int64_t last = std::min<int64_t>(count, area_.x + area_.width - 1 - x0);
            for (int64_t k = first; k <= last; ++k)
                pixel(x0 + k, (p1.y + k * step) >> kFractionBits);
        } else {
            const int64_t step = dx * kOne / (ay | 1), count = ay >> kFractionBits;
            const int64_t y0 = p1.y >> kFractionBits;
            const int64_t first = std::max<int64_t>(0, area_.y - y0);
            const int64_t last = std::min<int64_t>(count, area_.y + area_.height - 1 - y0);
            for (int64_t k = first; k <= last; ++k)
                pixel((p1.x + k * step) >> kFractionBits, y0 + k);
        }
    }

    // The polygon's inside, row by row from its top corner: two chains of
    // edges walked down the corners in either direction, each chain's x moved
    // by a rounded step per row, the run between them set. OpenCV walks every
    // row from the top, inside the frame or not.
    void fill(const FixedPoint (&v)[4]) {
        constexpr int kCorners = 4;
        int top = 0;
        int64_t xmin = v[0].x, xmax = v[0].x, ymin = v[0].y, ymax = v[0].y;
        for (int i = 0; i < kCorners; ++i) {
            if (v[i].y < ymin) {
                ymin = v[i].y;
                top = i;
            }
            ymax = std::max(ymax, v[i].y);
            xmax = std::max(xmax, v[i].x);
            xmin = std::min(xmin, v[i].x);
        }
        xmin = pixelOf(xmin);
        xmax = pixelOf(xmax);
        ymin = pixelOf(ymin);
        ymax = pixelOf(ymax);
        if (xmax < 0 || ymax < 0 || xmin >= frame_.width || ymin >= frame_.height) return;
        ymax = std::min<int64_t>(ymax, frame_.height - 1);
        const int64_t firstRow = std::max<int64_t>(area_.y, 0);
        const int64_t lastRow = std::min<int64_t>(area_.y + area_.height - 1, ymax);

        struct Chain {
            int corner, direction;
            int64_t x, dx, endRow;
        };
        Chain chains[2] = {{top, 1, -kOne, 0, ymin}, {top, kCorners - 1, -kOne, 0, ymin}};
        int edgesLeft = kCorners;
        int64_t y = ymin;
        while (y <= lastRow) {
            for (Chain& c : chains) {
                if (y < c.endRow) continue;
                int from = c.corner, to = (from + c.direction) % kCorners;
                for (; edgesLeft-- > 0; from = to, to = (to + c.direction) % kCorners) {
                    const int64_t endRow = pixelOf(v[to].y);
                    if (endRow > y) {
                        c.endRow = endRow;
                        c.dx = ((v[to].x - v[from].x) * 2 + (endRow - y)) / (2 * (endRow - y));
                        c.x = v[from].x;
                        c.corner = to;
                        break;
                    }
                }
            }
            if (edgesLeft < 0) break;
            if (y >= firstRow) {
                const bool swapped = chains[0].x > chains[1].x;
                run(y, pixelOf(chains[swapped ? 1 : 0].x), pixelOf(chains[swapped ? 0 : 1].x));
            }
            // Rows above the area set nothing; up to the next corner they are
            // passed in one step.
            int64_t next = y + 1;
            if (next < firstRow) next = std::min({firstRow, chains[0].endRow, chains[1].endRow});
            for (Chain& c : chains) c.x += (next - y) * c.dx;
            y = next;
        }
    }

    // The round cap of radius one: a plus of five pixels.
    void cap(cv::Point c) {
        const int64_t x = c.x, y = c.y;
        run(y, x - 1, x + 1);
        pixel(x, y - 1);
        pixel(x, y + 1);
    }

    // OpenCV cuts every run to the frame; the area lies inside it, so cutting
    // to the area leaves what the frame drawing sets there.
    void run(int64_t y, int64_t x1, int64_t x2) {
        if (y < area_.y || y >= area_.y + area_.height) return;
        x1 = std::max<int64_t>(x1, area_.x);
        x2 = std::min<int64_t>(x2, area_.x + area_.width - 1);
        if (x1 <= x2) sink_.run(y, x1, x2);
    }

    void pixel(int64_t x, int64_t y) { run(y, x, x); }

    cv::Size frame_;
    Sink& sink_;
    cv::Rect area_;
};

template <class Sink>
void traceOutline(cv::Size frame, const std::vector<cv::Point>& outline, Sink& sink) {
    // OpenCV caps only the end of each of an outline's lines; every point ends
    // one of them, so capping both ends sets the same pixels.
    ThickLineTracer<Sink> tracer(frame, sink);
    for (size_t i = 0; i < outline.size(); ++i)
        tracer.line(outline[i], outline[(i + 1) % outline.size()]);
}

}  // namespace

RowExtents::RowExtents(const cv::Rect& area)
    : area_(area), columns_(static_cast<size_t>(area.height), {INT_MAX, INT_MIN}) {}

void RowExtents::run(int64_t y, int64_t x1, int64_t x2) {
    const auto row = static_cast<size_t>(y - area_.y);
    std::pair<int, int>& extent = columns_[row];
    extent.first = std::min(extent.first, static_cast<int>(x1));
    extent.second = std::max(extent.second, static_cast<int>(x2));
}

cv::Rect sharedExtent(const RowExtents& a, const RowExtents& b) {
    const cv::Rect rows = a.area() & b.area();
    int left = INT_MAX, right = INT_MIN, top = INT_MAX, bottom = INT_MIN;
    for (int y = rows.y; y < rows.y + rows.height; ++y) {
        if (!a.spans(y) || !b.spans(y)) continue;
        const int first = std::max(a.first(y), b.first(y)), last = std::min(a.last(y), b.last(y));
        if (first > last) continue;
        left = std::min(left, first);
        right = std::max(right, last);
        top = std::min(top, y);
        bottom = y;
    }
    if (right < left) return cv::Rect();
    return cv::Rect(left, top, right - left + 1, bottom - top + 1);
}

cv::Rect thickLineBounds(cv::Size frame, cv::Point from, cv::Point to) {
    BoundsCollector bounds(frame);
    ThickLineTracer<BoundsCollector>(frame, bounds).line(from, to);
    return bounds.bounds();
}

void drawThickLine(cv::Mat& window, cv::Point origin, cv::Size frame, cv::Point from, cv::Point to,
                   uint8_t value) {
    CV_Assert(window.type() == CV_8UC1);
    WindowWriter writer(window, origin, frame, value);
    ThickLineTracer<WindowWriter>(frame, writer).line(from, to);
}

RowExtents thickLineExtents(cv::Size frame, const cv::Rect& area, cv::Point from, cv::Point to) {
    RowExtents extents(area & cv::Rect(cv::Point(0, 0), frame));
    ThickLineTracer<RowExtents>(frame, extents).line(from, to);
    return extents;
}

cv::Rect thickOutlineBounds(cv::Size frame, const std::vector<cv::Point>& outline) {
    BoundsCollector bounds(frame);
    traceOutline(frame, outline, bounds);
    return bounds.bounds();
}

RowExtents thickOutlineExtents(cv::Size frame, const cv::Rect& area,
                               const std::vector<cv::Point>& outline) {
    RowExtents extents(area & cv::Rect(cv::Point(0, 0), frame));
    traceOutline(frame, outline, extents);
    return extents;
}

void drawThickOutline(cv::Mat& window, cv::Point origin, cv::Size frame,
                      const std::vector<cv::Point>& outline, uint8_t value) {
    CV_Assert(window.type() == CV_8UC1);
    WindowWriter writer(window, origin, frame, value);
    traceOutline(frame, outline, writer);
}

}  // namespace orbelin
