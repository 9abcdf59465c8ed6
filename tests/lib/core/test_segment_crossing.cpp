#include "core/drawable_segment.h"
#include "entry/gate_locator.h"
#include "support/sweep_count.h"

#include <gtest/gtest.h>

#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <vector>

using namespace orbelin;

namespace {

GateLocator locatorOfSize(int width, int height) {
    GateLocator g;
    g.imageWidth = width;
    g.imageHeight = height;
    return g;
}

const cv::Point kPrior(-1, -1);

// The crossing as frame-sized masks give it: both segments drawn on masks of
// the frame's size, added, thresholded, and the one contour's mean point;
// kPrior for any other number of contours. The masks are kept from call to
// call only to spare the allocations.
class FrameMaskCrossing {
public:
    explicit FrameMaskCrossing(cv::Size frame)
        : maskA_(frame, CV_8UC1), maskB_(frame, CV_8UC1), sum_(frame, CV_8UC1) {}

    cv::Point operator()(cv::Point a0, cv::Point a1, cv::Point b0, cv::Point b1) {
        maskA_.setTo(0);
        maskB_.setTo(0);
        cv::line(maskA_, a0, a1, cv::Scalar(100), 2, cv::LINE_8, 0);
        cv::line(maskB_, b0, b1, cv::Scalar(100), 2, cv::LINE_8, 0);
        cv::add(maskA_, maskB_, sum_, cv::noArray(), -1);
        cv::threshold(sum_, sum_, 199, 255, cv::THRESH_BINARY);
        std::vector<std::vector<cv::Point>> contours;
        cv::findContours(sum_, contours, cv::RETR_TREE, cv::CHAIN_APPROX_NONE, cv::Point(0, 0));
        if (contours.size() != 1) return kPrior;
        int32_t sx = 0, sy = 0;
        for (const cv::Point& p : contours[0]) {
            sx += p.x;
            sy += p.y;
        }
        const auto count = static_cast<int32_t>(contours[0].size());
        return {sx / count, sy / count};
    }

private:
    cv::Mat maskA_, maskB_, sum_;
};

// OpenCV runs its own operations on the calling thread while this exists.
class SerialOpenCv {
public:
    SerialOpenCv() : threads_(cv::getNumThreads()) { cv::setNumThreads(0); }
    ~SerialOpenCv() { cv::setNumThreads(threads_); }
    SerialOpenCv(const SerialOpenCv&) = delete;
    SerialOpenCv& operator=(const SerialOpenCv&) = delete;

private:
    int threads_;
};

cv::Point cross(const GateLocator& g, cv::Point a0, cv::Point a1, cv::Point b0, cv::Point b1) {
    cv::Point result = kPrior;
    g.segmentCrossing(a0, a1, b0, b1, result);
    return result;
}

}  // namespace

TEST(SegmentCrossing, FindsTheOneRegionBothSegmentsCover) {
    const GateLocator g = locatorOfSize(100, 100);
    const cv::Point p = cross(g, {0, 50}, {99, 50}, {50, 0}, {50, 99});
    EXPECT_NEAR(p.x, 50, 2);
    EXPECT_NEAR(p.y, 50, 2);
    // Overlapping along a stretch: the middle of the shared part.
    const cv::Point q = cross(g, {10, 30}, {70, 30}, {40, 30}, {90, 30});
    EXPECT_NEAR(q.x, 55, 2);
    EXPECT_NEAR(q.y, 30, 2);
}

TEST(SegmentCrossing, LeavesTheResultWithoutACrossing) {
    const GateLocator g = locatorOfSize(100, 100);
    EXPECT_EQ(cross(g, {0, 20}, {99, 20}, {0, 25}, {99, 25}), kPrior);        // parallel
    EXPECT_EQ(cross(g, {0, 200}, {99, 200}, {50, 150}, {50, 250}), kPrior);   // outside the frame
    EXPECT_EQ(cross(g, {30, 30}, {30, 30}, {0, 80}, {99, 80}), kPrior);       // a dot missed
}

TEST(SegmentCrossing, EveryEndMustLieWithinTheDrawingBound) {
    // Two segments from edge to edge of the drawing square cross at (50, 50);
    // with any one end a pixel beyond the square they have no crossing.
    const GateLocator g = locatorOfSize(100, 100);
    const int bound = static_cast<int>(drawingBound(100, 100));
    const cv::Point ends[] = {{-bound, 50}, {bound, 50}, {50, -bound}, {50, bound}};
    const cv::Point crossing = cross(g, ends[0], ends[1], ends[2], ends[3]);
    EXPECT_EQ(crossing, FrameMaskCrossing({100, 100})(ends[0], ends[1], ends[2], ends[3]));
    EXPECT_NE(crossing, kPrior);
    for (int beyond = 0; beyond < 4; ++beyond) {
        cv::Point e[4];
        std::copy(std::begin(ends), std::end(ends), e);
        (beyond < 2 ? e[beyond].x : e[beyond].y) += beyond % 2 == 0 ? -1 : 1;
        EXPECT_EQ(cross(g, e[0], e[1], e[2], e[3]), kPrior) << "end " << beyond << " at " << e[beyond];
    }
}

TEST(SegmentCrossing, FarEndsAreClippedByTheDrawing) {
    const GateLocator g = locatorOfSize(200, 100);
    const cv::Point p = cross(g, {-100000, -100000}, {100000, 100000}, {0, 60}, {199, 60});
    EXPECT_NEAR(p.x, 60, 2);
    EXPECT_NEAR(p.y, 60, 2);
}

TEST(SegmentCrossing, DotCrossedByALine) {
    const GateLocator g = locatorOfSize(100, 100);
    const cv::Point p = cross(g, {30, 40}, {30, 40}, {0, 40}, {99, 40});
    EXPECT_NEAR(p.x, 30, 1);
    EXPECT_NEAR(p.y, 40, 1);
}

TEST(SegmentCrossing, BorderCutsTheRegion) {
    const GateLocator g = locatorOfSize(100, 100);
    const cv::Point p = cross(g, {0, 0}, {0, 99}, {0, 50}, {99, 50});
    EXPECT_GE(p.x, 0);
    EXPECT_LE(p.x, 1);
    EXPECT_NEAR(p.y, 50, 1);
}

TEST(SegmentCrossing, AWindowCuttingASegmentDoesNotMoveTheCrossing) {
    // The part both segments reach cuts B at its top; drawn into just that
    // part, B's edges would be stepped from the cut and the crossing would
    // move to (431, 258).
    const GateLocator g = locatorOfSize(640, 480);
    EXPECT_EQ(cross(g, {0, 435}, {640, 172}, {0, -28}, {640, 397}), cv::Point(430, 258));
    EXPECT_EQ(FrameMaskCrossing({640, 480})({0, 435}, {640, 172}, {0, -28}, {640, 397}),
              cv::Point(430, 258));
}

TEST(SegmentCrossing, RandomEdgeToEdgePairsCrossAsOnFrameSizedMasks) {
    // Segments from the left edge to x = width, as method B draws them, ends
    // from half a frame above to half a frame below it.
    const cv::Size frame(640, 480);
    const GateLocator g = locatorOfSize(frame.width, frame.height);
    cv::RNG rng(10);
    const auto edgeToEdge = [&](cv::Point& from, cv::Point& to) {
        from = {0, rng.uniform(-frame.height / 2, frame.height * 3 / 2)};
        to = {frame.width, rng.uniform(-frame.height / 2, frame.height * 3 / 2)};
    };
    const int pairs = orbelin_test::sweepCount(20000);
    // OpenCV's worker pool would only spin on these small frames.
    const SerialOpenCv serial;
    FrameMaskCrossing frameMaskCrossing(frame);
    int crossings = 0;
    for (int n = 0; n < pairs; ++n) {
        cv::Point a0, a1, b0, b1;
        edgeToEdge(a0, a1);
        edgeToEdge(b0, b1);
        const cv::Point expected = frameMaskCrossing(a0, a1, b0, b1);
        crossings += expected != kPrior;
        ASSERT_EQ(cross(g, a0, a1, b0, b1), expected)
            << a0 << " -> " << a1 << " and " << b0 << " -> " << b1;
    }
    EXPECT_GT(crossings, pairs / 4);
}

TEST(SegmentCrossing, RandomSegmentsCrossAsOnFrameSizedMasks) {
    // Any direction, ends inside, just outside and a few frames away, now and
    // then out to the drawing bound; steep and overlapping pairs included.
    const cv::Size frame(160, 120);
    const GateLocator g = locatorOfSize(frame.width, frame.height);
    const int bound = static_cast<int>(drawingBound(frame.width, frame.height));
    cv::RNG rng(12);
    FrameMaskCrossing frameMaskCrossing(frame);
    const int pairs = orbelin_test::sweepCount(3000);
    for (int n = 0; n < pairs; ++n) {
        const int reach = n % 100 == 0 ? bound : n % 3 == 0 ? 3 * frame.width : 4;
        const auto end = [&] {
            return cv::Point(rng.uniform(-reach, frame.width + reach),
                             rng.uniform(-reach, frame.height + reach));
        };
        const cv::Point a0 = end(), b0 = end();
        cv::Point a1 = end(), b1 = end();
        if (n % 4 == 1) a1.x = a0.x + rng.uniform(-2, 3);       // steep
        if (n % 4 == 2) b1 = a1 + cv::Point(rng.uniform(-2, 3), rng.uniform(-2, 3));  // nearly along
        if (n % 29 == 0) b1 = b0;                                // a point
        ASSERT_EQ(cross(g, a0, a1, b0, b1), frameMaskCrossing(a0, a1, b0, b1))
            << a0 << " -> " << a1 << " and " << b0 << " -> " << b1;
    }
}
