// The rasteriser against OpenCV drawing into a frame-sized image: every window
// of the frame must hold exactly the frame drawing's pixels, nothing outside
// the window may be written, and the bounds must be the drawing's own.
#include "core/drawable_segment.h"
#include "core/thick_line_raster.h"
#include "core/thick_line_reach.h"
#include "support/sweep_count.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

using namespace orbelin;

namespace {

constexpr uint8_t kInk = 100;
// Written around each window, to catch writes beyond it.
constexpr uint8_t kGuard = 7;
constexpr int kGuardWidth = 4;

using Outline = std::vector<cv::Point>;

cv::Mat frameLine(cv::Size frame, cv::Point from, cv::Point to) {
    cv::Mat m = cv::Mat::zeros(frame, CV_8UC1);
    cv::line(m, from, to, cv::Scalar(kInk), 2, cv::LINE_8, 0);
    return m;
}

cv::Mat frameOutline(cv::Size frame, const Outline& outline) {
    cv::Mat m = cv::Mat::zeros(frame, CV_8UC1);
    cv::drawContours(m, std::vector<Outline>{outline}, -1, cv::Scalar(kInk), 2, cv::LINE_8,
                     cv::noArray(), INT_MAX, cv::Point(0, 0));
    return m;
}

// The bounding box of the set pixels (cv::boundingRect of an 8-bit mask can
// miss a column of a small blob, so it goes through the point list).
cv::Rect setPixelBounds(const cv::Mat& m) {
    std::vector<cv::Point> set;
    cv::findNonZero(m, set);
    return set.empty() ? cv::Rect() : cv::boundingRect(set);
}

// Empty when `window` of the frame drawn by `draw` holds exactly what `full`
// holds there (zero outside the frame) and nothing around it was written;
// otherwise what differs.
template <class Draw>
std::string windowMismatch(const cv::Mat& full, const cv::Rect& window, Draw draw) {
    cv::Mat canvas(window.height + 2 * kGuardWidth, window.width + 2 * kGuardWidth, CV_8UC1,
                   cv::Scalar(kGuard));
    cv::Mat inside = canvas(cv::Rect(kGuardWidth, kGuardWidth, window.width, window.height));
    inside.setTo(0);
    draw(inside, window.tl());
    cv::Mat expected(canvas.size(), CV_8UC1, cv::Scalar(kGuard));
    expected(cv::Rect(kGuardWidth, kGuardWidth, window.width, window.height)).setTo(0);
    const cv::Rect shared = window & cv::Rect(cv::Point(0, 0), full.size());
    if (!shared.empty())
        full(shared).copyTo(expected(shared - window.tl() + cv::Point(kGuardWidth, kGuardWidth)));
    const int differing = cv::countNonZero(canvas != expected);
    if (differing == 0) return "";
    return std::to_string(differing) + " pixels differ in window " + std::to_string(window.x) + "," +
           std::to_string(window.y) + " " + std::to_string(window.width) + "x" +
           std::to_string(window.height);
}

// The first and last set pixel of each row of `full` within `area`, as
// RowExtents keeps them; (INT_MAX, INT_MIN) for a row with none.
std::vector<std::pair<int, int>> rowExtentsOf(const cv::Mat& full, const cv::Rect& area) {
    std::vector<std::pair<int, int>> rows;
    for (int y = area.y; y < area.y + area.height; ++y) {
        std::pair<int, int> r(INT_MAX, INT_MIN);
        for (int x = area.x; x < area.x + area.width; ++x)
            if (full.at<uint8_t>(y, x) != 0) r = {std::min(r.first, x), x};
        rows.push_back(r);
    }
    return rows;
}

std::vector<std::pair<int, int>> rowsOf(const RowExtents& e) {
    std::vector<std::pair<int, int>> rows;
    for (int y = e.area().y; y < e.area().y + e.area().height; ++y) rows.emplace_back(e.first(y), e.last(y));
    return rows;
}

// The same for every window of one segment, its bounds, and its row extents
// in each window.
std::string lineMismatch(cv::Size frame, cv::Point from, cv::Point to,
                         const std::vector<cv::Rect>& windows) {
    const cv::Mat full = frameLine(frame, from, to);
    if (thickLineBounds(frame, from, to) != setPixelBounds(full)) return "bounds differ";
    for (const cv::Rect& window : windows) {
        const std::string why = windowMismatch(full, window, [&](cv::Mat& w, cv::Point origin) {
            drawThickLine(w, origin, frame, from, to, kInk);
        });
        if (!why.empty()) return why;
        const cv::Rect area = window & cv::Rect(cv::Point(0, 0), frame);
        if (rowsOf(thickLineExtents(frame, window, from, to)) != rowExtentsOf(full, area))
            return "row extents differ";
    }
    return "";
}

std::string describe(cv::Size frame, cv::Point from, cv::Point to) {
    return "frame " + std::to_string(frame.width) + "x" + std::to_string(frame.height) + ", (" +
           std::to_string(from.x) + ", " + std::to_string(from.y) + ") -> (" +
           std::to_string(to.x) + ", " + std::to_string(to.y) + ")";
}

// Windows that cut a drawing anywhere: the whole frame, its middle, single
// pixels, and rectangles reaching past the frame's sides.
std::vector<cv::Rect> windowsOf(cv::Size frame, cv::RNG& rng, int count) {
    std::vector<cv::Rect> w{cv::Rect(cv::Point(0, 0), frame),
                            cv::Rect(frame.width / 3, frame.height / 3, frame.width / 3 + 1,
                                     frame.height / 3 + 1),
                            cv::Rect(-5, -5, frame.width + 10, frame.height + 10)};
    for (int i = 0; i < count; ++i) {
        const int x = rng.uniform(-8, frame.width + 2), y = rng.uniform(-8, frame.height + 2);
        const bool pixel = rng.uniform(0, 5) == 0;
        w.emplace_back(x, y, pixel ? 1 : rng.uniform(1, frame.width + 16),
                       pixel ? 1 : rng.uniform(1, frame.height + 16));
    }
    return w;
}

}  // namespace

TEST(ThickLineRaster, CasesMatchTheFrameDrawingInEveryWindow) {
    const cv::Size f(64, 48);
    const int far = static_cast<int>(drawingBound(f.width, f.height));
    struct Case {
        const char* what;
        cv::Point from, to;
    };
    const Case cases[] = {
        {"inside", {5, 7}, {50, 30}},
        {"inside, drawn backwards", {50, 30}, {5, 7}},
        {"horizontal", {-3, 20}, {70, 20}},
        {"vertical", {31, -9}, {31, 60}},
        {"diagonal", {0, 0}, {47, 47}},
        {"steep", {30, -20}, {33, 70}},
        {"shallow", {-20, 30}, {90, 33}},
        {"along the top border", {0, 0}, {63, 0}},
        {"along the bottom border, just outside", {-1, 48}, {64, 48}},
        {"just outside the left side", {-1, 0}, {-1, 47}},
        {"two pixels outside the right side", {65, 0}, {65, 47}},
        {"corner to corner, just outside", {-1, -1}, {64, 48}},
        {"far ends through the frame", {-far, -far + 10}, {far, far + 10}},
        {"far steep ends, nearly vertical", {20, -far}, {40, far}},
        {"far steep ends, one column", {20, -far}, {21, far}},
        {"far shallow ends", {-far, 10}, {far, 40}},
        {"far end on one side", {30, 20}, {far, -far / 3}},
        {"far outside, missing the frame", {-far, -far}, {-far + 5, far}},
        {"a point inside", {10, 10}, {10, 10}},
        {"a point on the corner", {0, 0}, {0, 0}},
        {"a point just outside", {-1, 20}, {-1, 20}},
        {"a point two outside", {64, 49}, {64, 49}},
        {"a point far outside", {far, far}, {far, far}},
        {"two pixels long", {10, 10}, {11, 11}},
    };
    cv::RNG rng(3);
    for (const Case& c : cases)
        ASSERT_EQ(lineMismatch(f, c.from, c.to, windowsOf(f, rng, 40)), "") << c.what;
}

TEST(ThickLineRaster, RandomSegmentsMatchTheFrameDrawingInRandomWindows) {
    // Ends from inside the frame out to the drawing bound; each segment
    // against the whole frame and random windows.
    const int segments = orbelin_test::sweepCount(4000);
    cv::RNG rng(20261223);
    for (int n = 0; n < segments; ++n) {
        const cv::Size frame(rng.uniform(1, 321), rng.uniform(1, 241));
        const int bound = static_cast<int>(drawingBound(frame.width, frame.height));
        // Ends inside and just outside, a few frames away, or out to the bound
        // (rarely: OpenCV fills such a line row by row from its far end).
        const int kind = rng.uniform(0, 20);
        const int reach = kind < 8    ? 0
                          : kind < 14 ? 3
                          : kind < 19 ? 3 * std::max(frame.width, frame.height)
                                      : bound;
        const auto end = [&] {
            return cv::Point(rng.uniform(-reach - 2, frame.width + reach + 2),
                             rng.uniform(-reach - 2, frame.height + reach + 2));
        };
        const cv::Point from = end();
        cv::Point to = end();
        switch (rng.uniform(0, 8)) {
            case 0: to = from; break;                                     // a point
            case 1: to.x = from.x; break;                                 // vertical
            case 2: to.y = from.y; break;                                 // horizontal
            case 3: to.x = from.x + rng.uniform(-3, 4); break;            // steep
            default: break;
        }
        ASSERT_EQ(lineMismatch(frame, from, to, windowsOf(frame, rng, 2)), "")
            << describe(frame, from, to);
    }
}

TEST(ThickLineRaster, OutlinesMatchDrawContoursInEveryWindow) {
    cv::RNG rng(17);
    for (int n = 0; n < 600; ++n) {
        const cv::Size frame(rng.uniform(1, 200), rng.uniform(1, 160));
        Outline outline;
        if (n % 3 == 0) {
            // Dense, as traced from a label map; partly outside the frame.
            cv::Mat blob = cv::Mat::zeros(frame.height + 40, frame.width + 40, CV_8UC1);
            cv::ellipse(blob, {rng.uniform(0, blob.cols), rng.uniform(0, blob.rows)},
                        {rng.uniform(1, 60), rng.uniform(1, 60)}, rng.uniform(0, 180), 0, 360,
                        cv::Scalar(255), cv::FILLED);
            std::vector<Outline> traced;
            cv::findContours(blob, traced, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE, {-20, -20});
            if (!traced.empty()) outline = traced.front();
        } else {
            const int reach = n % 3 == 1 ? 20 : 5000;
            const int count = rng.uniform(1, 12);
            for (int i = 0; i < count; ++i)
                outline.emplace_back(rng.uniform(-reach, frame.width + reach),
                                     rng.uniform(-reach, frame.height + reach));
        }
        if (outline.empty()) continue;  // OpenCV refuses to draw it
        const cv::Mat full = frameOutline(frame, outline);
        ASSERT_EQ(thickOutlineBounds(frame, outline), setPixelBounds(full)) << n;
        const cv::Rect all(cv::Point(0, 0), frame);
        ASSERT_EQ(rowsOf(thickOutlineExtents(frame, all, outline)), rowExtentsOf(full, all)) << n;
        for (const cv::Rect& window : windowsOf(frame, rng, 3))
            ASSERT_EQ(windowMismatch(full, window,
                                     [&](cv::Mat& w, cv::Point origin) {
                                         drawThickOutline(w, origin, frame, outline, kInk);
                                     }),
                      "")
                << n << ", " << outline.size() << " points";
    }
}

TEST(ThickLineRaster, SharedExtentHoldsEveryPixelBothDrawingsSet) {
    // It is exactly the rectangle around each row's overlap of the two
    // drawings' extents, so every pixel set in both lies in it.
    const cv::Size frame(120, 90);
    const cv::Rect all(cv::Point(0, 0), frame);
    cv::RNG rng(29);
    for (int n = 0; n < 1500; ++n) {
        const auto end = [&] { return cv::Point(rng.uniform(-60, 180), rng.uniform(-60, 150)); };
        const cv::Point a0 = end(), a1 = end(), b0 = end();
        const cv::Point b1 = n % 3 == 0 ? a1 + cv::Point(rng.uniform(-3, 4), rng.uniform(-3, 4)) : end();
        const cv::Mat a = frameLine(frame, a0, a1), b = frameLine(frame, b0, b1);
        const auto ra = rowExtentsOf(a, all), rb = rowExtentsOf(b, all);
        int left = INT_MAX, right = INT_MIN, top = INT_MAX, bottom = INT_MIN;
        for (int y = 0; y < frame.height; ++y) {
            const int first = std::max(ra[y].first, rb[y].first), last = std::min(ra[y].second, rb[y].second);
            if (first > last) continue;
            left = std::min(left, first);
            right = std::max(right, last);
            top = std::min(top, y);
            bottom = y;
        }
        const cv::Rect expected = right < left ? cv::Rect() : cv::Rect(left, top, right - left + 1, bottom - top + 1);
        const cv::Rect shared =
            sharedExtent(thickLineExtents(frame, all, a0, a1), thickLineExtents(frame, all, b0, b1));
        ASSERT_EQ(shared, expected) << n;
        const cv::Mat both = (a != 0) & (b != 0);
        ASSERT_EQ(cv::countNonZero(both), shared.empty() ? 0 : cv::countNonZero(both(shared))) << n;
    }
}

namespace {

// Distance from pixel p to the segment, in double precision.
double distanceToSegment(cv::Point p, cv::Point from, cv::Point to) {
    const double dx = static_cast<double>(to.x) - from.x, dy = static_cast<double>(to.y) - from.y;
    const double px = static_cast<double>(p.x) - from.x, py = static_cast<double>(p.y) - from.y;
    const double lengthSquared = dx * dx + dy * dy;
    const double t = lengthSquared == 0.0 ? 0.0 : std::clamp((px * dx + py * dy) / lengthSquared, 0.0, 1.0);
    return std::hypot(px - t * dx, py - t * dy);
}

// Ends inside the frame, just outside, a few frames away, or out to the
// drawing bound, where the drawing's fixed-point steps drift furthest.
cv::Point randomEnd(cv::RNG& rng, cv::Size frame, int kind) {
    const int bound = static_cast<int>(drawingBound(frame.width, frame.height));
    const int reach = kind < 8    ? 0
                      : kind < 14 ? 3
                      : kind < 18 ? 3 * std::max(frame.width, frame.height)
                                  : bound;
    return {rng.uniform(-reach - 2, frame.width + reach + 2), rng.uniform(-reach - 2, frame.height + reach + 2)};
}

}  // namespace

TEST(ThickLineReach, NoPixelOfALineLiesBeyondItsDeviation) {
    cv::RNG rng(41);
    const int segments = orbelin_test::sweepCount(3000);
    for (int n = 0; n < segments; ++n) {
        const cv::Size frame(rng.uniform(1, 400), rng.uniform(1, 300));
        const int kind = rng.uniform(0, 20);
        const cv::Point from = randomEnd(rng, frame, kind);
        cv::Point to = randomEnd(rng, frame, kind);
        if (n % 5 == 1) to.x = from.x + rng.uniform(-3, 4);  // steep
        if (n % 5 == 2) to.y = from.y + rng.uniform(-3, 4);  // shallow
        if (n % 37 == 0) to = from;
        std::vector<cv::Point> set;
        cv::findNonZero(frameLine(frame, from, to), set);
        const double deviation = thickLineDeviation(frame, from, to);
        for (const cv::Point& p : set)
            ASSERT_LE(distanceToSegment(p, from, to), deviation) << describe(frame, from, to) << " at " << p;
    }
}

TEST(ThickLineReach, HoldsEveryPixelBothLinesSet) {
    // Crossing at any angle, nearly along each other, overlapping, far ends,
    // points; and lines that share no pixel, for which it may be empty.
    cv::RNG rng(43);
    const int pairs = orbelin_test::sweepCount(3000);
    int shared = 0;
    for (int n = 0; n < pairs; ++n) {
        const cv::Size frame(rng.uniform(1, 300), rng.uniform(1, 200));
        const int kind = rng.uniform(0, 20);
        const cv::Point a0 = randomEnd(rng, frame, kind), a1 = randomEnd(rng, frame, kind);
        cv::Point b0 = randomEnd(rng, frame, kind), b1 = randomEnd(rng, frame, kind);
        switch (n % 6) {
            case 1: b1 = a1 + cv::Point(rng.uniform(-3, 4), rng.uniform(-3, 4)); break;  // nearly along
            case 2: b0 = a0 + cv::Point(rng.uniform(-3, 4), 0); b1 = a1 + (b0 - a0); break;  // parallel
            case 3: b1 = b0; break;                                                    // a point
            default: break;
        }
        const cv::Mat both = (frameLine(frame, a0, a1) != 0) & (frameLine(frame, b0, b1) != 0);
        const int count = cv::countNonZero(both);
        shared += count > 0;
        const cv::Rect reach = sharedLineReach(frame, a0, a1, b0, b1);
        ASSERT_EQ(reach, reach & cv::Rect(cv::Point(0, 0), frame));
        ASSERT_EQ(count, reach.empty() ? 0 : cv::countNonZero(both(reach)))
            << describe(frame, a0, a1) << " and " << describe(frame, b0, b1);
    }
    EXPECT_GT(shared, pairs / 4);
}
