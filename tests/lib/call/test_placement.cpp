// Both placement methods through the exported function.
#include "support/call.h"
#include "support/labels.h"

#include <gtest/gtest.h>

using namespace orbelin_test;

namespace {

// A wall rectangle turned by 26.57 degrees, centre (195, 275): corners 1 and 2
// span its long side, on the line y = 0.5x + 165; corners 0 and 1 its short
// side, on y = -2x + 540.
const std::vector<cv::Point> kTiltedWall = {{150, 240}, {250, 290}, {240, 310}, {140, 260}};
// A septum rectangle at 26.57 degrees around (77.5, 55): its height axis
// y = 210 - 2x crosses the wall's long side at (18, 174).
const std::vector<cv::Point> kCrossingSeptum = {{60, 40}, {100, 60}, {95, 70}, {55, 50}};
// A septum rectangle at 63.43 degrees around (100, 95): its height axis
// y = 145 - 0.5x meets the wall's long side only left of the frame; its
// angle's slope line y = 2x - 105 crosses the wall's short side at (161.25, 217.5).
const std::vector<cv::Point> kSteepSeptum = {{60, 40}, {80, 30}, {140, 150}, {120, 160}};

const std::vector<cv::Point> kLeaflet = corners(200, 20, 240, 60);
const std::vector<cv::Point> kValve = corners(250, 100, 290, 140);

struct Outcome {
    bool served;
    GatePlacement placement;
};

Outcome run(const Call& call) {
    Outcome o{false, untouchedPlacement()};
    o.served = call.run(o.placement);
    return o;
}

bool positionUnchanged(const GatePlacement& p) {
    return p.x == untouchedPlacement().x && p.y == untouchedPlacement().y;
}

bool scoreWritten(const GatePlacement& p) { return p.score != untouchedPlacement().score; }

Call methodAWallWay(std::vector<cv::Point> septum, std::vector<cv::Point> wall) {
    Call call;
    call.structures = {
        {kIvs, std::move(septum)}, {kAml, kLeaflet}, {kAorticWall, std::move(wall)}, {kMv, kValve}};
    return call;
}

Call methodBSeptumWay(std::vector<cv::Point> septum, std::vector<cv::Point> wall) {
    Call call;
    call.structures = {{kAml, kLeaflet}, {kAorticWall, std::move(wall)}, {kAntSeptum, std::move(septum)}};
    return call;
}

}  // namespace

TEST(MethodA, TractWayTruncatesTowardZero) {
    Call call;
    call.structures = {{kIvs, corners(20, 20, 60, 80)}, {kLvot, corners(0, 200, 3, 260)},
                       {kAorticWall, corners(150, 270, 230, 300)}};
    const Outcome o = run(call);  // centre (1.5, 230): x = truncated -2.5
    EXPECT_TRUE(o.served);
    EXPECT_EQ(o.placement.x, -2);
    EXPECT_EQ(o.placement.y, 235);
    EXPECT_TRUE(scoreWritten(o.placement));
}

TEST(MethodA, WallLineWayPlacesTheGateOnTheWallLine) {
    const Outcome o = run(methodAWallWay(kCrossingSeptum, kTiltedWall));
    ASSERT_TRUE(o.served);
    EXPECT_EQ(o.placement.x, 234);
    EXPECT_EQ(o.placement.y, 282);
    EXPECT_TRUE(scoreWritten(o.placement));
}

TEST(MethodA, MissingCrossingPlacesNothing) {
    const Outcome o = run(methodAWallWay(kSteepSeptum, kTiltedWall));
    EXPECT_TRUE(o.served);
    EXPECT_TRUE(samePlacement(o.placement, untouchedPlacement()));
}

TEST(MethodA, UprightSeptumSkipsTheCrossingTest) {
    // Angle exactly 90: no crossing test, the same position as with a crossing.
    const Outcome crossing = run(methodAWallWay(kCrossingSeptum, kTiltedWall));
    const Outcome upright = run(methodAWallWay(corners(280, 60, 310, 140), kTiltedWall));
    EXPECT_TRUE(upright.served);
    EXPECT_EQ(upright.placement.x, crossing.placement.x);
    EXPECT_EQ(upright.placement.y, crossing.placement.y);
}

TEST(MethodA, VerticalWallSideLeavesThePositionToTheCaller) {
    const Outcome o = run(methodAWallWay(kCrossingSeptum, corners(150, 250, 230, 300)));
    EXPECT_TRUE(o.served);
    EXPECT_TRUE(positionUnchanged(o.placement));
    EXPECT_TRUE(scoreWritten(o.placement));  // the method reported success
}

TEST(MethodA, NoGateDistanceNoPosition) {
    Call call = methodAWallWay(kCrossingSeptum, kTiltedWall);
    call.pixelSpacing = 1e-300;  // 0 in single precision
    const Outcome o = run(call);
    EXPECT_TRUE(o.served);
    EXPECT_TRUE(samePlacement(o.placement, untouchedPlacement()));
}

TEST(MethodB, TractWayWritesThePositionBeforeScoringFails) {
    // Centre (0.5, -4.5): the gate is (2, -1), and the tract's outline leaves
    // the frame, so scoring it fails the call.
    Call call;
    call.structures = {{kLvot, {{0, -7}, {1, -7}, {1, -2}, {0, -2}}},
                       {kAorticWall, corners(150, 270, 230, 300)},
                       {kAntSeptum, corners(20, -100, 60, -50)}};
    const Outcome o = run(call);
    EXPECT_FALSE(o.served);
    EXPECT_EQ(o.placement.x, 2);
    EXPECT_EQ(o.placement.y, -1);
    EXPECT_FALSE(scoreWritten(o.placement));
}

TEST(MethodB, WallRoutePlacesTheGateOffTheWallSide) {
    // The wall's centre line y = 2x - 115 crosses its short side near (163, 212);
    // the gate lies 15 pixels from there along the perpendicular, toward smaller x.
    const Outcome o = run(methodBSeptumWay(kSteepSeptum, kTiltedWall));
    ASSERT_TRUE(o.served);
    EXPECT_EQ(o.placement.x, 149);
    EXPECT_EQ(o.placement.y, 205);
    EXPECT_TRUE(scoreWritten(o.placement));
}

TEST(MethodB, HorizontalWallSideLeavesThePositionToTheCaller) {
    const Outcome o = run(methodBSeptumWay(kSteepSeptum, corners(150, 250, 230, 300)));
    EXPECT_TRUE(o.served);
    EXPECT_TRUE(positionUnchanged(o.placement));
    EXPECT_TRUE(scoreWritten(o.placement));
}

TEST(MethodB, UprightSeptumIsClippedAndMissesTheWallSide) {
    // The septum line is vertical at x = 300, where the wall's short side lies above the frame.
    const Outcome o = run(methodBSeptumWay(corners(290, 60, 310, 140), kTiltedWall));
    EXPECT_TRUE(o.served);
    EXPECT_TRUE(samePlacement(o.placement, untouchedPlacement()));
}

TEST(MethodB, UprightSeptumCrossesTheWallSide) {
    // Vertical at x = 160, crossing the short side at row 220. That crossing is
    // only the test: the wall route places the gate from the wall alone.
    const Outcome o = run(methodBSeptumWay(corners(150, 60, 170, 140), kTiltedWall));
    EXPECT_TRUE(o.served);
    EXPECT_EQ(o.placement.x, 149);
    EXPECT_EQ(o.placement.y, 205);
}


TEST(MethodA, TractReachingBeyondTheHullRangeFailsTheCall) {
    // Coordinate differences past 2^31 have no rectangle: the call fails.
    Call call;
    call.structures = {{kIvs, corners(20, 20, 60, 80)},
                       {kLvot, {{-2147483647, 0}, {2147483647, 0}, {2147483647, 10}, {-2147483647, 10}}},
                       {kAorticWall, corners(150, 270, 230, 300)}};
    GatePlacement p = untouchedPlacement();
    EXPECT_FALSE(call.run(p));
    EXPECT_TRUE(samePlacement(p, untouchedPlacement()));
}
