// Depth, beam-flow angle and the outflow tract margin on known points,
// lines and polygons.
#include "assess/beam_geometry.h"
#include "support/call.h"
#include "support/structures.h"
#include "support/labels.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace orbelin_assess;
using orbelin_test::structuresOf;

TEST(BeamGeometry, DepthAlongTheBeam) {
    EXPECT_DOUBLE_EQ(depthCentimetres({0, 0}, {30, 40}, 0.1), 5.0);
    EXPECT_DOUBLE_EQ(depthCentimetres({320, -40}, {320, 200}, 0.025), 6.0);  // apex above the frame
}

TEST(BeamGeometry, AngleBetweenBeamAndFlowLines) {
    const FlowDirection right{{0, 0}, {10, 0}, ""};
    const FlowDirection left{{10, 0}, {0, 0}, ""};
    const struct {
        cv::Point2d apex, gate;
        const FlowDirection& flow;
        double degrees;
    } cases[] = {
        {{0, 0}, {0, 50}, right, 90.0},     // beam straight down across the flow
        {{0, 0}, {50, 50}, right, 45.0},
        {{0, 0}, {50, 50}, left, 45.0},     // against the flow reads the same
        {{0, -10}, {100, -10}, right, 0.0},  // along it
        {{0, 0}, {-30, 30 * std::sqrt(3.0)}, left, 60.0},
    };
    for (const auto& c : cases) {
        const auto a = beamFlowAngleDegrees(c.apex, c.gate, c.flow);
        ASSERT_TRUE(a);
        EXPECT_NEAR(*a, c.degrees, 1e-9) << c.apex << " " << c.gate;
    }
    EXPECT_FALSE(beamFlowAngleDegrees({5, 5}, {5, 5}, right));  // no beam
}

TEST(BeamGeometry, FlowFromTheAnatomy) {
    using orbelin_test::corners;
    // Tract centre (50, 50) to root centre (150, 50), whatever the septum and leaflet say.
    auto f = flowDirection(structuresOf({{1, corners(0, 200, 20, 220)},
                                         {3, corners(40, 40, 60, 60)},
                                         {4, corners(140, 40, 160, 60)}}));
    ASSERT_TRUE(f);
    EXPECT_EQ(f->from, cv::Point2d(50, 50));
    EXPECT_EQ(f->to, cv::Point2d(150, 50));
    EXPECT_EQ(f->structures, "outflow tract centre to aortic sinus wall centre");

    // Without the tract: from the middle of the septum (10, 10) and the leaflet (10, 90).
    f = flowDirection(structuresOf({{6, corners(0, 0, 20, 20)},
                                    {2, corners(0, 80, 20, 100)},
                                    {4, corners(140, 40, 160, 60)}}));
    ASSERT_TRUE(f);
    EXPECT_EQ(f->from, cv::Point2d(10, 50));
    EXPECT_NE(f->structures.find("basal anterior septum"), std::string::npos);

    EXPECT_FALSE(flowDirection(structuresOf({{1, corners(0, 0, 20, 20)}, {3, corners(40, 40, 60, 60)}})));
    EXPECT_FALSE(flowDirection(structuresOf({{2, corners(0, 0, 20, 20)}, {4, corners(40, 40, 60, 60)}})));
}

// Outlines a host may hand over that enclose nothing, and centres that
// coincide. The centre of an outline enclosing no area is the mean of its
// points (a shoelace centre would divide by zero); the closing edge counts
// toward an area; a direction from a point to itself is none.
TEST(BeamGeometry, FlowFromDegenerateOutlines) {
    using namespace orbelin_test::labels;
    using orbelin_test::corners;
    const std::vector<cv::Point> tract = corners(40, 40, 60, 60);  // centre (50, 50)
    // The root's outline a straight line of three points: their mean, (120, 40).
    auto f = flowDirection(structuresOf({{kLvot, tract}, {kAorticWall, {{100, 40}, {140, 40}, {120, 40}}}}));
    ASSERT_TRUE(f);
    EXPECT_EQ(f->to, cv::Point2d(120, 40));
    // A single point, and a point given twice.
    f = flowDirection(structuresOf({{kLvot, tract}, {kAorticWall, {{7, 9}}}}));
    ASSERT_TRUE(f);
    EXPECT_EQ(f->to, cv::Point2d(7, 9));
    f = flowDirection(structuresOf({{kLvot, {{30, 20}, {30, 20}}}, {kAorticWall, corners(140, 40, 160, 60)}}));
    ASSERT_TRUE(f);
    EXPECT_EQ(f->from, cv::Point2d(30, 20));
    // A right triangle whose last point lies on its closing edge: its area
    // centre (40, 20) needs that edge, and is not the mean of its points.
    f = flowDirection(structuresOf({{kLvot, tract}, {kAorticWall, {{10, 10}, {100, 10}, {10, 40}, {10, 25}}}}));
    ASSERT_TRUE(f);
    EXPECT_NEAR(f->to.x, 40.0, 1e-12);
    EXPECT_NEAR(f->to.y, 20.0, 1e-12);

    // The tract centred on the root: no direction.
    EXPECT_FALSE(flowDirection(structuresOf({{kLvot, tract}, {kAorticWall, corners(30, 30, 70, 70)}})));
    // Septum and leaflet whose middle is the root's centre: none either.
    EXPECT_FALSE(flowDirection(structuresOf(
        {{kIvs, corners(0, 40, 20, 60)}, {kAml, corners(80, 40, 100, 60)}, {kAorticWall, corners(40, 40, 60, 60)}})));
    // An empty outline gives no centre.
    EXPECT_FALSE(flowDirection(structuresOf({{kLvot, tract}, {kAorticWall, {}}})));
}

// With both septa outlined, the basal interventricular septum is the one
// the channel is taken from.
TEST(BeamGeometry, FlowFromTheBasalSeptumBeforeTheAnteriorOne) {
    using namespace orbelin_test::labels;
    using orbelin_test::corners;
    const auto f = flowDirection(structuresOf({{kAntSeptum, corners(200, 0, 220, 20)},
                                               {kIvs, corners(0, 0, 20, 20)},
                                               {kAml, corners(0, 80, 20, 100)},
                                               {kAorticWall, corners(140, 40, 160, 60)}}));
    ASSERT_TRUE(f);
    EXPECT_EQ(f->from, cv::Point2d(10, 50));
    EXPECT_NE(f->structures.find("basal interventricular septum"), std::string::npos);
}

TEST(BeamGeometry, SignedDistanceToTheTractOutline) {
    const std::vector<cv::Point> square = orbelin_test::corners(0, 0, 100, 100);
    const struct {
        cv::Point2d p;
        double distance;
    } cases[] = {
        {{50, 50}, 50.0}, {{90, 50}, 10.0}, {{100, 50}, 0.0}, {{110, 50}, -10.0}, {{103, 104}, -5.0},
    };
    for (const auto& c : cases) EXPECT_NEAR(*signedDistance(square, c.p), c.distance, 1e-12) << c.p;
    EXPECT_FALSE(signedDistance({}, {0, 0}));

    // A 20-pixel sample volume down the beam from (50, 5) reaches 5 pixels above the square.
    EXPECT_NEAR(*sampleVolumeMargin(square, {50, 5}, cv::Point2d(0, 1), 20.0), -5.0, 1e-12);
    EXPECT_NEAR(*sampleVolumeMargin(square, {50, 5}, std::nullopt, 20.0), 5.0, 1e-12);
    // Its far end, from (50, 95), 5 pixels below.
    EXPECT_NEAR(*sampleVolumeMargin(square, {50, 95}, cv::Point2d(0, 1), 20.0), -5.0, 1e-12);
    EXPECT_NEAR(*sampleVolumeMargin(square, {50, 50}, cv::Point2d(0.6, 0.8), 20.0), 42.0, 1e-12);
    // A 4 mm volume at 1e-300 cm per pixel is 4e299 pixels long: its ends
    // lie 2e299 pixels out, a distance whose square would overflow.
    EXPECT_NEAR(*sampleVolumeMargin(square, {50, 50}, cv::Point2d(0, 1), 4e299) / -2e299, 1.0, 1e-12);
}

}  // namespace
