// The positions method B builds from its crossings, at the stage's own level:
// the leaflet route needs an upright wall rectangle whose corners 0 and 1
// differ in both coordinates, which only outlines reaching far outside the
// frame give, and those are never drawn to cross the leaflet line.
#include "entry/gate_locator.h"
#include "placement_b/gate_positions.h"

#include "support/call.h"
#include "support/leaflet_stage.h"

#include <gtest/gtest.h>

#include <iterator>

using namespace orbelin;

TEST(GateDistance, FollowsTheSinglePrecisionSpacing) {
    const std::pair<double, int32_t> cases[] = {
        {0.02, 40}, {0.032, 24}, {0.05, 15}, {0.1, 7}, {0.03125, 25}};
    for (const auto& [spacing, n] : cases)
        EXPECT_EQ(gateDistancePixels(static_cast<float>(spacing)), n) << spacing;
    EXPECT_FALSE(gateDistancePixels(0.0f));
    EXPECT_FALSE(gateDistancePixels(1e-12f));
}

TEST(WallRoute, WorkedPositions) {
    EXPECT_EQ(wallRoutePosition({300, 200}, 0.5f, 0.02f), cv::Point(282, 236));
    EXPECT_EQ(wallRoutePosition({250, 180}, -0.25f, static_cast<float>(0.05)), cv::Point(246, 164));
    // kR = -1 / kA = 0.74999994, an ULP short of 3/4: the step d is the root
    // of 40² / (kR² + 1) = 1024.0000586, 32.0000009, and x = 300 − d truncates
    // to 267. With the quotient in single precision it would be 1024 exactly,
    // d 32 and the gate (268, 176).
    EXPECT_EQ(wallRoutePosition({300, 200}, -1.3333335f, 0.02f), cv::Point(267, 175));
}

TEST(WallRoute, NeverMovesTowardLargerX) {
    for (float kA : {-100.0f, -2.0f, -0.01f, 0.01f, 3.0f, 1000.0f}) {
        const auto p = wallRoutePosition({300, 200}, kA, 0.02f);
        ASSERT_TRUE(p);
        EXPECT_LE(p->x, 300) << kA;
    }
}

TEST(LeafletRoute, WorkedPositions) {
    EXPECT_EQ(leafletRoutePosition({100, 100}, {120, 160}, 0.02f), cv::Point(122, 126));
    // k is the integer quotient 50 / 30 = 1.
    EXPECT_EQ(leafletRoutePosition({100, 100}, {130, 150}, 0.02f), cv::Point(143, 97));
    EXPECT_EQ(leafletRoutePosition({200, 100}, {180, 160}, 0.02f), cv::Point(177, 125));
}

TEST(LeafletRoute, MidpointHalvesTowardZero) {
    // Sums -101 and -251: midpoint (-50, -125), not (-51, -126). k = 2,
    // kP = -0.5, bP = -150, s = -0.4472136: x = trunc(-50 + 17.888544) = -32,
    // y = trunc(-150 + 0.5 * 32) = -134.
    EXPECT_EQ(leafletRoutePosition({-101, -251}, {0, 0}, 0.02f), cv::Point(-32, -134));
}

TEST(LeafletRoute, DegenerateBisectors) {
    // Same column: the bisector is horizontal, the gate is the midpoint.
    EXPECT_EQ(leafletRoutePosition({100, 101}, {100, 160}, 0.02f), cv::Point(100, 130));
    // Quotient 0: a vertical bisector gives no row.
    EXPECT_FALSE(leafletRoutePosition({100, 100}, {160, 120}, 0.02f));
}

namespace {

// Method B's last stage on an upright wall rectangle whose corners 0 and 1
// differ in both coordinates, as only a hand-made rectangle gives.
struct LeafletStage {
    orbelin::GateLocator locator;
    GatePlacement placement = orbelin_test::untouchedPlacement();

    explicit LeafletStage(std::vector<cv::Point> wallOutline) {
        locator.imageWidth = orbelin_test::kLeafletStageSide;
        locator.imageHeight = orbelin_test::kLeafletStageSide;
        locator.contours[orbelin::kMitralLeafletAnteriorName] = orbelin_test::stageLeaflet();
        locator.contours[orbelin::kAorticSinusWallName] = std::move(wallOutline);
    }
    bool run(cv::Point q) {
        return locator.constructGateB(q, orbelin_test::stageUprightWall(), orbelin_test::kStageWallSlope,
                                      orbelin_test::kStageWallIntercept, orbelin_test::kLeafletStageSpacing,
                                      &placement);
    }
};

}  // namespace

TEST(LeafletRoute, GateOnTheBisectorOfBothCrossings) {
    for (const orbelin_test::LeafletCase& c : orbelin_test::leafletCases()) {
        LeafletStage stage(orbelin_test::stageWall());
        EXPECT_TRUE(stage.run(c.q));
        EXPECT_EQ(cv::Point(stage.placement.x, stage.placement.y), c.gate) << c.q;
        // The stage writes the position only; the score is the entry's.
        EXPECT_EQ(stage.placement.score, orbelin_test::untouchedPlacement().score);
    }
}

TEST(LeafletRoute, NoSecondCrossingNoPosition) {
    // The leaflet line passes below this wall outline: no crossing, so no
    // bisector, and nothing is written.
    LeafletStage stage(orbelin_test::corners(150, 0, 250, 30));
    EXPECT_FALSE(stage.run({100, 200}));
    EXPECT_TRUE(orbelin_test::samePlacement(stage.placement, orbelin_test::untouchedPlacement()));
}
