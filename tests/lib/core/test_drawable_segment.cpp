#include "core/drawable_segment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <limits>

using namespace orbelin;

TEST(DrawableSegment, EndsNearTheFrameAreTruncatedAsTheyStand) {
    const auto s = drawableSegment({-3.7f, 12.9f}, {2000000.5f, -1999999.5f}, 640, 480);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->first, cv::Point(-3, 12));
    EXPECT_EQ(s->second, cv::Point(2000000, -1999999));
}

TEST(DrawableSegment, FarEndsAreClippedAlongTheLine) {
    // A steep line through (100, 0): the far end lies near 1.6e16.
    const float far = 1.6e16f;
    const auto s = drawableSegment({100.0f, 0.0f}, {100.0f, far}, 640, 480);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->first, cv::Point(100, 0));
    EXPECT_EQ(s->second, cv::Point(100, 4194304));  // stays vertical, clipped at the bound
    // Both ends far out on opposite sides of the frame, through (320, 240).
    const auto t = drawableSegment({320.0f - 1e12f, 240.0f - 1e12f}, {320.0f + 1e12f, 240.0f + 1e12f},
                                   640, 480);
    ASSERT_TRUE(t);
    EXPECT_NEAR(t->first.x, -4194304, 1);
    EXPECT_NEAR(t->second.y, 4194304, 1);
    EXPECT_NEAR(t->first.x - t->first.y, 80, 1e6 * 1e-3);
}

TEST(DrawableSegment, ClippedEndsLieInsideTheSquare) {
    // Method B's septum line of an upright septum rectangle (angle 90, centre
    // (17, 15)) across a 64-pixel frame: its ends lie near ±1e18, where
    // clipping in double precision misses the square by some pixels.
    const float tS = 1.63312395e16f;
    const float bS = 15.0f - 17.0f * tS;
    const auto s = drawableSegment({0.0f, bS}, {64.0f, 64.0f * tS + bS}, 64, 64);
    ASSERT_TRUE(s);
    EXPECT_TRUE(insideDrawingBound({s->first, s->second}, 64, 64));
    EXPECT_EQ(s->first.y, -4194304);
    EXPECT_EQ(s->second.y, 4194304);
    EXPECT_EQ(s->first.x, 17);
}

TEST(DrawableSegment, NoSegmentWhenNotFiniteOrMissingTheSquare) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_FALSE(drawableSegment({0.0f, nan}, {10.0f, 10.0f}, 640, 480));
    EXPECT_FALSE(drawableSegment({0.0f, 0.0f}, {inf, 10.0f}, 640, 480));
    EXPECT_FALSE(drawableSegment({1e10f, 1e10f}, {2e10f, 1e10f}, 640, 480));
}

TEST(DrawableSegment, BoundGrowsWithTheFrame) {
    EXPECT_EQ(drawingBound(640, 480), 4194304.0);
    EXPECT_EQ(drawingBound(3000000, 10), 6000000.0);
}

TEST(DrawableSegment, TheSquaresEdge) {
    // Worked by hand on the square of half side 2^22 (small frames) or twice
    // the frame's longer side. The reference draws through the same function,
    // so only these values hold it.
    constexpr float kEdge = 4194304.0f;  // 2^22
    struct Case {
        cv::Point2f from, to;
        cv::Size frame;
        cv::Point first, second;
    };
    const Case cases[] = {
        // An end on the edge stays; one a pixel beyond comes back onto it.
        {{0.0f, 0.0f}, {kEdge, 0.0f}, {640, 480}, {0, 0}, {4194304, 0}},
        {{0.0f, 0.0f}, {kEdge + 1.0f, 0.0f}, {640, 480}, {0, 0}, {4194304, 0}},
        {{-kEdge - 1.0f, 10.0f}, {10.0f, 10.0f}, {640, 480}, {-4194304, 10}, {10, 10}},
        // Through the corner: halfway along a diagonal twice the half side.
        {{0.0f, 0.0f}, {2.0f * kEdge, 2.0f * kEdge}, {640, 480}, {0, 0}, {4194304, 4194304}},
        // Along the edge itself, clipped at both corners.
        {{kEdge, -5e6f}, {kEdge, 5e6f}, {640, 480}, {4194304, -4194304}, {4194304, 4194304}},
        // A frame 3,000,000 rows tall: the half side is 6,000,000.
        {{0.0f, 0.0f}, {5e6f, 0.0f}, {10, 3000000}, {0, 0}, {5000000, 0}},
        {{0.0f, -7e6f}, {0.0f, 0.0f}, {10, 3000000}, {0, -6000000}, {0, 0}},
    };
    for (size_t row = 0; row < std::size(cases); ++row) {
        const Case& c = cases[row];
        const auto s = drawableSegment(c.from, c.to, c.frame.width, c.frame.height);
        ASSERT_TRUE(s) << "row " << row;
        EXPECT_EQ(s->first, c.first) << "row " << row;
        EXPECT_EQ(s->second, c.second) << "row " << row;
    }
    // Just beyond the edge and parallel to it: nothing of it is in the square.
    EXPECT_FALSE(drawableSegment({kEdge + 1.0f, -10.0f}, {kEdge + 1.0f, 10.0f}, 640, 480));
    EXPECT_FALSE(drawableSegment({-10.0f, -kEdge - 1.0f}, {10.0f, -kEdge - 1.0f}, 640, 480));
}
