// The reference pipeline on cases whose results are known independently of
// the library, so that a fault both share cannot hide behind their agreement.
#include "reference/reference_locator.h"
#include "support/call.h"
#include "support/call_generator.h"
#include "support/labels.h"

#include <gtest/gtest.h>

using namespace orbelin_test;

namespace {

GatePlacement referenceRun(const Call& call, bool& served) {
    const CallBuffers b = callBuffers(call.structures);
    GatePlacement p = untouchedPlacement();
    served = orbelin_reference::referencePostProcess(
        call.frame.data, static_cast<uint32_t>(call.frame.channels()), call.frame.cols, call.frame.rows,
        call.pixelSpacing, static_cast<int32_t>(b.records.size()), b.records.data(), b.points.data(), &p);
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
