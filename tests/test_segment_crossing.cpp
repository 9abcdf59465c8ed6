#include "entry/gate_locator.h"

#include <gtest/gtest.h>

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
