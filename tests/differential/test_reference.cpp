// The reference pipeline on cases whose results are known independently of
// the library, so that a fault both share cannot hide behind their agreement.
#include "reference/reference_locator.h"
#include "support/call.h"
#include "support/call_generator.h"
#include "support/labels.h"
#include "support/leaflet_stage.h"

#include <gtest/gtest.h>

using namespace orbelin_test;

namespace {

GatePlacement referenceRun(const Call& call, bool& served,
                           orbelin_reference::Way* way = nullptr) {
    const CallBuffers b = callBuffers(call.structures);
    GatePlacement p = untouchedPlacement();
    orbelin_reference::Way taken = orbelin_reference::Way::Refused;
    served = orbelin_reference::referencePostProcess(
        call.frame.data, static_cast<uint32_t>(call.frame.channels()), call.frame.cols, call.frame.rows,
        call.pixelSpacing, static_cast<int32_t>(b.records.size()), b.records.data(), b.points.data(), &p,
        &taken);
    if (way) *way = taken;
    return p;
}

}  // namespace

TEST(Reference, OutflowTractWaysOffsetTheRectangleCentre) {
    // The outflow tract's rectangle (100, 200)-(140, 260) has its centre at (120, 230).
    Call a;
    a.structures = {{kIvs, corners(60, 60, 90, 120)},
                    {kLvot, corners(100, 200, 140, 260)},
                    {kAorticWall, corners(150, 270, 230, 300)}};
    bool served = false;
    GatePlacement p = referenceRun(a, served);
    EXPECT_TRUE(served);
    EXPECT_EQ(p.x, 116);
    EXPECT_EQ(p.y, 235);
    EXPECT_NE(p.score, untouchedPlacement().score);

    Call b = a;
    b.structures[0] = {kAntSeptum, corners(20, 20, 60, 50)};
    b.structures[1].points = corners(100, 150, 140, 210);
    p = referenceRun(b, served);
    EXPECT_TRUE(served);
    EXPECT_EQ(p.x, 122);
    EXPECT_EQ(p.y, 183);
}

TEST(Reference, CrossingIsTheFramesDrawing) {
    // Drawn on frame-sized masks these segments cross at (430, 258); a window
    // cutting them moves it to (431, 258).
    orbelin_reference::GateLocator locator;
    locator.imageWidth = 640;
    locator.imageHeight = 480;
    cv::Point crossing(0, 0);
    locator.segmentCrossing({0, 435}, {640, 172}, {0, -28}, {640, 397}, crossing);
    EXPECT_EQ(crossing, cv::Point(430, 258));
    // Parallel segments five pixels apart do not cross.
    cv::Point none(0, 0);
    locator.segmentCrossing({0, 100}, {639, 100}, {0, 105}, {639, 105}, none);
    EXPECT_EQ(none, cv::Point(0, 0));
}

TEST(Reference, RefusesWhatTheEntryRefuses) {
    Call call;
    call.structures = {{kIvs, corners(60, 60, 90, 120)},
                       {kAml, corners(100, 200, 140, 260)}};
    bool served = true;
    const GatePlacement p = referenceRun(call, served);
    EXPECT_FALSE(served);
    EXPECT_TRUE(samePlacement(p, untouchedPlacement()));
}

TEST(Reference, LeafletRouteGateOnTheBisectorOfBothCrossings) {
    for (const LeafletCase& c : leafletCases()) {
        orbelin_reference::GateLocator locator;
        locator.imageWidth = kLeafletStageSide;
        locator.imageHeight = kLeafletStageSide;
        locator.contours[orbelin_reference::kLeafletName] = stageLeaflet();
        locator.contours[orbelin_reference::kWallName] = stageWall();
        GatePlacement p = untouchedPlacement();
        EXPECT_TRUE(locator.constructGateB(c.q, stageUprightWall(), kStageWallSlope, kStageWallIntercept,
                                           kLeafletStageSpacing, &p));
        EXPECT_EQ(cv::Point(p.x, p.y), c.gate) << c.q;
        EXPECT_EQ(locator.way, orbelin_reference::Way::MethodBLeaflet);
    }
}

TEST(Reference, LeafletRouteThroughTheExportedCall) {
    // An upright wall on rows 0 to 3 spanning nearly 2^31 columns: its corners
    // 0 and 1 differ in y by the rectangle's cosine term, so the wall line is
    // not horizontal and the route runs; the wall is too far out to be drawn,
    // so the leaflet line does not cross it and no gate is placed.
    Call call;
    call.structures = {{kAml, corners(100, 150, 160, 200)},
                       {kAorticWall, corners(-(1 << 30) + 1, 0, (1 << 30) - 1, 3)},
                       {kAntSeptum, rotatedRectangle({150, 100}, {80, 20}, 60.0f)}};
    bool served = false;
    orbelin_reference::Way way = orbelin_reference::Way::Refused;
    const GatePlacement reference = referenceRun(call, served, &way);
    EXPECT_EQ(way, orbelin_reference::Way::MethodBLeaflet);
    EXPECT_TRUE(served);
    EXPECT_TRUE(samePlacement(reference, untouchedPlacement()));
    GatePlacement library = untouchedPlacement();
    EXPECT_TRUE(call.run(library));
    EXPECT_TRUE(samePlacement(library, untouchedPlacement()));
}
