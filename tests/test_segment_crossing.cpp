#include "core/crossing_regions.h"
#include "entry/gate_locator.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

using namespace orbelin;

namespace {

GateLocator locatorOfSize(int width, int height) {
    GateLocator g;
    g.imageWidth = width;
    g.imageHeight = height;
    return g;
}

const cv::Point kPrior(-1, -1);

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

TEST(SegmentCrossing, LinesDrawTheSameOnTheirReachAsOnTheFrame) {
    // The crossing draws only where both segments can reach; that must hold
    // every pixel a frame-sized drawing sets there, for near and far ends.
    cv::RNG rng(11);
    const cv::Size frame(320, 240);
    for (int trial = 0; trial < 3000; ++trial) {
        const int far = trial % 15 == 0 ? 4194304 : trial % 2 == 0 ? 2000 : 400;
        const cv::Point from(rng.uniform(-far, far), rng.uniform(-far, far));
        const cv::Point to = trial % 7 == 0 ? from : cv::Point(rng.uniform(-far, far), rng.uniform(-far, far));
        cv::Mat full = cv::Mat::zeros(frame, CV_8UC1);
        cv::line(full, from, to, cv::Scalar(100), 2, cv::LINE_8, 0);
        const cv::Rect area = cv::Rect(cv::Point(0, 0), frame) & segmentReach(from, to);
        ASSERT_EQ(cv::countNonZero(full), area.empty() ? 0 : cv::countNonZero(full(area))) << trial;
        if (area.empty()) continue;
        cv::Mat crop = cv::Mat::zeros(area.size(), CV_8UC1);
        cv::line(crop, from - area.tl(), to - area.tl(), cv::Scalar(100), 2, cv::LINE_8, 0);
        ASSERT_EQ(cv::countNonZero(crop != full(area)), 0) << trial << " " << from << " " << to;
    }
}
