// The confidence inputs: image-score terms, structure regions, the outline
// fill score and the structure-set confidence.
#include "confidence/image_score_terms.h"
#include "confidence/structure_regions.h"
#include "entry/gate_locator.h"
#include "support/call.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <cmath>

using namespace orbelin;
using orbelin_test::denseRectangle;

TEST(ImageScoreTerms, WorkedScores) {
    // Label 9, r = 0.45, c = 50: J = 0.65, S = 0.6, score 0.62.
    EXPECT_FLOAT_EQ(interiorTerm(9, 0.45f), 0.65f);
    EXPECT_FLOAT_EQ(edgeTerm(9, 50.0f), 0.6f);
    EXPECT_FLOAT_EQ(imageScore(edgeTerm(9, 50.0f), interiorTerm(9, 0.45f)), 0.62f);
    // r = 0, c = 30: the lowest score any label gets.
    EXPECT_FLOAT_EQ(imageScore(edgeTerm(9, 30.0f), interiorTerm(9, 0.0f)), 0.18f);
    // The edge term drops at c = 70 and is capped only from c = 100 on.
    EXPECT_FLOAT_EQ(edgeTerm(9, 69.0f), 0.79f);
    EXPECT_FLOAT_EQ(edgeTerm(9, 70.0f), 0.7f);
    EXPECT_FLOAT_EQ(edgeTerm(9, 120.0f), 1.2f);
    EXPECT_FLOAT_EQ(imageScore(1.2f, 0.0f), 0.6f);
    // Label 4, r = 0.5, c = 30: J = 0.6, S = 0.65, score 0.63.
    EXPECT_FLOAT_EQ(interiorTerm(4, 0.5f), 0.6f);
    EXPECT_FLOAT_EQ(edgeTerm(4, 30.0f), 0.65f);
    EXPECT_FLOAT_EQ(imageScore(0.65f, 0.6f), 0.63f);
    EXPECT_FLOAT_EQ(interiorTerm(4, 0.1f), 2.0f);
    EXPECT_FLOAT_EQ(edgeTerm(4, 65.0f), 1.0f);
    EXPECT_FLOAT_EQ(edgeTerm(4, 19.9f), 0.3f);
}

TEST(ImageScoreTerms, NoInsideIsFullForTractAndWallOnly) {
    EXPECT_TRUE(std::isinf(interiorTerm(3, 0.0f)));
    EXPECT_TRUE(std::isinf(interiorTerm(4, 0.0f)));
    EXPECT_EQ(interiorTerm(2, 0.0f), 0.0f);
    EXPECT_FLOAT_EQ(imageScore(0.5f, interiorTerm(3, 0.0f)), 0.7f);  // fill 0.5, no inside
    EXPECT_FLOAT_EQ(interiorTerm(3, 1.0f), 0.2f);
}

TEST(StructureRegions, ClosedBandHasTheInsideLessTheBand) {
    const cv::Mat frame(200, 200, CV_8UC3, cv::Scalar(10, 10, 10));
    const StructureRegions r = structureRegions(frame, denseRectangle(40, 50, 140, 150));
    EXPECT_EQ(r.crop, cv::Rect(40, 50, 101, 101));
    EXPECT_TRUE(r.hasInterior);
    const int inside = cv::countNonZero(r.interior);
    EXPECT_GT(inside, 80 * 80);
    EXPECT_LT(inside, 101 * 101);
    // The hole's own border is traced on band pixels; the rest of the band is outside it.
    EXPECT_LT(cv::countNonZero(r.interior & r.band), cv::countNonZero(r.band) / 2);
    // An upright rectangle fills its crop: nothing of the crop lies outside.
    EXPECT_EQ(cv::countNonZero(r.outside), 0);
}

TEST(StructureRegions, NoInteriorWithoutExactlyTwoBandContours) {
    const cv::Mat frame(200, 200, CV_8UC3, cv::Scalar(10, 10, 10));
    EXPECT_FALSE(structureRegions(frame, denseRectangle(40, 50, 140, 54)).hasInterior);  // thin
    EXPECT_FALSE(structureRegions(frame, {{20, 20}, {40, 20}, {60, 20}}).hasInterior);   // 3 dots
    // Two separate dots: the interior is the second one, filled.
    const StructureRegions two = structureRegions(frame, {{20, 20}, {40, 20}});
    EXPECT_TRUE(two.hasInterior);
    EXPECT_GT(cv::countNonZero(two.interior), 0);
    const StructureRegions one = structureRegions(frame, {{30, 30}});
    EXPECT_EQ(one.crop.size(), cv::Size(1, 1));
    EXPECT_EQ(cv::countNonZero(one.interior), 0);
    EXPECT_EQ(cv::countNonZero(one.outside), 0);
}

TEST(StructureRegions, OutlinesThatCannotBeMeasuredAreErrors) {
    const cv::Mat frame(100, 120, CV_8UC3, cv::Scalar(10, 10, 10));
    EXPECT_NO_THROW(structureRegions(frame, {{0, 10}, {119, 10}, {119, 99}}));
    EXPECT_ANY_THROW(structureRegions(frame, {{0, 10}, {120, 10}, {119, 99}}));
    EXPECT_ANY_THROW(structureRegions(frame, {{0, -1}, {10, 10}, {5, 5}}));
    EXPECT_ANY_THROW(structureRegions(frame, {}));
    const cv::Mat twoChannels(100, 120, CV_8UC2, cv::Scalar(10, 10));
    EXPECT_ANY_THROW(structureRegions(twoChannels, {{10, 10}, {20, 20}, {10, 20}}));
    const cv::Mat bgra(100, 120, CV_8UC4, cv::Scalar(10, 10, 10, 255));
    EXPECT_NO_THROW(structureRegions(bgra, {{10, 10}, {20, 20}, {10, 20}}));
}

TEST(FillOutline, CropHoldsTheFramesPixels) {
    cv::RNG rng(7);
    for (int trial = 0; trial < 200; ++trial) {
        std::vector<cv::Point> outline;
        const int n = rng.uniform(3, 12);
        for (int i = 0; i < n; ++i) outline.emplace_back(rng.uniform(0, 300), rng.uniform(0, 200));
        cv::Mat frame = cv::Mat::zeros(200, 300, CV_8UC1);
        fillOutline(frame, outline, {0, 0}, 255);
        const cv::Rect box = cv::boundingRect(outline);
        cv::Mat crop = cv::Mat::zeros(box.size(), CV_8UC1);
        fillOutline(crop, outline, box.tl(), 255);
        ASSERT_EQ(cv::countNonZero(frame(box) != crop), 0) << trial;
        ASSERT_EQ(cv::countNonZero(frame), cv::countNonZero(crop)) << trial;
    }
}

TEST(OutlineFillScore, WorkedScores) {
    GateLocator g;
    g.imageWidth = 320;
    g.imageHeight = 240;
    EXPECT_EQ(g.outlineFillScore({{0, 0}, {39, 0}, {39, 59}, {0, 59}}), 1.0f);  // fill 2400 / 2301
    const float triangle = g.outlineFillScore({{10, 10}, {110, 10}, {10, 110}});
    EXPECT_GT(triangle, 0.5f);
    EXPECT_LT(triangle, 0.55f);
    EXPECT_EQ(g.outlineFillScore({{10, 10}, {50, 10}, {90, 10}}), 1.0f);  // no area: infinite fill
    // A crescent fills little of its rectangle.
    std::vector<cv::Point> crescent;
    for (int a = -80; a <= 80; a += 4)
        crescent.emplace_back(150 + static_cast<int>(100 * std::cos(a * CV_PI / 180)),
                              120 + static_cast<int>(100 * std::sin(a * CV_PI / 180)));
    for (int a = 80; a >= -80; a -= 4)
        crescent.emplace_back(140 + static_cast<int>(95 * std::cos(a * CV_PI / 180)),
                              120 + static_cast<int>(95 * std::sin(a * CV_PI / 180)));
    EXPECT_EQ(g.outlineFillScore(crescent), 0.5f);
}

TEST(StructureSetConfidence, Tables) {
    struct Case {
        bool methodA;
        std::vector<int32_t> labels;
        float expected;
    };
    const Case cases[] = {
        {true, {1, 3, 9}, 0.6f},       {true, {1, 3, 4}, 0.7f},
        {true, {1, 2, 3, 4}, 0.85f},   {true, {1, 3, 4, 7}, 0.8f},
        {true, {1, 3, 7, 9}, 0.75f},   {true, {1, 2, 4, 5, 9}, 0.95f},
        {true, {1, 2, 3, 4, 5, 9}, 0.0f},
        {false, {3, 4, 6}, 0.85f},     {false, {2, 4, 6}, 0.75f},
        {false, {2, 3, 4}, 0.8f},      {false, {3, 3, 4}, 0.8f},
        {false, {2, 3, 4, 6}, 0.95f},  {false, {2, 3, 4, 6, 7}, 0.0f},
    };
    for (const Case& c : cases) {
        GateLocator g;
        g.methodAActive = c.methodA;
        g.methodBActive = !c.methodA;
        g.labels = c.labels;
        g.structureCount = static_cast<int32_t>(c.labels.size());
        EXPECT_EQ(g.structureSetConfidence(), c.expected) << c.labels.size();
    }
    EXPECT_EQ(GateLocator().structureSetConfidence(), 0.0f);
}
