// The assessment's call gives the exported function's result to the bit,
// and its checks follow the frame's fan and the DICOM region.
#include "assess/assessment.h"
#include "support/call_generator.h"
#include "support/synthetic_fan.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

struct Inputs {
    std::vector<SegmentRecord> records;
    std::vector<OutlinePoint> points;
    orbelin::CallArguments call;
};

Inputs inputsOf(const orbelin_test::Call& c) {
    Inputs in;
    for (const orbelin_test::Structure& s : c.structures) {
        SegmentRecord r{};
        r.label = s.label;
        r.pointCount = static_cast<int32_t>(s.points.size());
        in.records.push_back(r);
        for (const cv::Point& p : s.points) in.points.push_back({p.x, p.y});
    }
    in.call.pixels = c.frame.data;
    in.call.channels = static_cast<uint32_t>(c.frame.channels());
    in.call.width = c.frame.cols;
    in.call.height = c.frame.rows;
    in.call.pixelSpacing = c.pixelSpacing;
    in.call.recordCount = static_cast<int32_t>(in.records.size());
    in.call.records = in.records.empty() ? nullptr : in.records.data();
    in.call.points = in.points.empty() ? nullptr : in.points.data();
    return in;
}

// Generated calls of every way and outcome (bounded here; the differential
// covers the library itself).
constexpr uint64_t kSeed = 7;
constexpr uint64_t kCalls = 1500;

TEST(AssessmentBits, SameResultAsTheExportedFunction) {
    const OrbelinAssessOptions options = orbelin_assess::defaultOptions();
    int placed = 0;
    for (uint64_t i = 0; i < kCalls; ++i) {
        const orbelin_test::GeneratedCall g = orbelin_test::generateCall(kSeed, i);
        const Inputs in = inputsOf(g.call);
        GatePlacement exported = orbelin_assess::unwrittenPlacement();
        const orbelin::CallArguments& c = in.call;
        const bool served = OrbelinPostProcess(c.pixels, c.channels, c.width, c.height, c.pixelSpacing,
                                               c.recordCount, c.records, c.points, &exported);
        const orbelin_assess::CallResult want = orbelin_assess::callResultOf(served, exported);
        const OrbelinAssessResult got = orbelin_assess::assess(c, options).result;
        ASSERT_EQ(got.served, want.served) << g.recipe;
        ASSERT_EQ(got.placed, want.placed) << g.recipe;
        ASSERT_EQ(got.scored, want.scored) << g.recipe;
        if (want.placed) {
            ASSERT_EQ(got.x, want.placement.x) << g.recipe;
            ASSERT_EQ(got.y, want.placement.y) << g.recipe;
            ++placed;
        }
        if (want.scored) {
            ASSERT_EQ(std::memcmp(&got.score, &want.placement.score, sizeof got.score), 0) << g.recipe;
        }
        ASSERT_EQ(std::string(got.outcome) == "placed", want.served && want.placed) << g.recipe;
    }
    EXPECT_GT(placed, static_cast<int>(kCalls / 5));
}

// A method-A outflow-tract call on a fan frame: labels 1, 3, 4.
Inputs fanCall(const cv::Mat& frame, cv::Point tractCentre) {
    orbelin_test::Call c;
    c.frame = frame;
    c.pixelSpacing = 0.031;
    const int x = tractCentre.x, y = tractCentre.y;
    c.structures = {{1, orbelin_test::corners(x - 60, y - 80, x + 20, y - 60)},
                    {3, orbelin_test::denseRectangle(x - 20, y - 15, x + 20, y + 15)},
                    {4, orbelin_test::corners(x + 40, y - 20, x + 90, y + 30)}};
    return inputsOf(c);
}

TEST(AssessmentBits, ChecksFollowTheFanAndTheRegion) {
    const orbelin_assess_test::Fan fan{{320, 0}, 45.0, 470};
    const cv::Mat frame = orbelin_assess_test::fanFrame(fan);
    OrbelinAssessOptions options = orbelin_assess::defaultOptions();
    Inputs in = fanCall(frame, {330, 300});
    OrbelinAssessResult r = orbelin_assess::assess(in.call, options).result;
    ASSERT_TRUE(r.placed);
    EXPECT_EQ(r.inFrame, 1);
    EXPECT_EQ(r.inSector, 1);
    EXPECT_STREQ(r.sectorSource, "sector found from the frame");
    ASSERT_TRUE(r.depthCm.known);
    EXPECT_NEAR(r.depthCm.value, std::hypot(r.x - 320.0, r.y) * 0.031, 0.031);
    EXPECT_EQ(r.inOutflowTract, 1);
    EXPECT_TRUE(r.beamFlowAngleDeg.known);

    // The region ends above the gate: outside the sector.
    options.hasRegion = 1;
    options.regionX0 = 0;
    options.regionY0 = 0;
    options.regionX1 = 639;
    options.regionY1 = r.y - 10;
    options.hasReferencePixel = 1;
    options.referenceX = 320;
    options.referenceY = 12;  // 12 pixels below the apex found
    r = orbelin_assess::assess(in.call, options).result;
    EXPECT_EQ(r.inSector, 0);
    ASSERT_TRUE(r.apexReferenceOffsetPx.known);
    EXPECT_NEAR(r.apexReferenceOffsetPx.value, 12.0, 1.0);
    const std::string warnings = orbelin_assess::warningsJson(r);
    EXPECT_NE(warnings.find("gate_outside_sector"), std::string::npos) << warnings;
    EXPECT_NE(warnings.find("apex_off_reference"), std::string::npos) << warnings;

    // No fan in a blank frame: the region and its reference pixel stand in.
    const cv::Mat blank(480, 640, CV_8UC3, cv::Scalar(0, 0, 0));
    in = fanCall(blank, {330, 300});
    options.regionY1 = 479;
    r = orbelin_assess::assess(in.call, options).result;
    EXPECT_STREQ(r.sectorSource, "sector from the DICOM region");
    EXPECT_EQ(r.inSector, 1);
    EXPECT_EQ(r.apexY.value, 12.0);
    EXPECT_FALSE(r.apexReferenceOffsetPx.known);
}

}  // namespace
