// The confidence inputs: image-score terms, structure regions, the outline
// fill score and the structure-set confidence.
#include "confidence/image_score_terms.h"
#include "confidence/region_sums.h"
#include "confidence/structure_regions.h"
#include "entry/gate_locator.h"
#include "reference/reference_locator.h"
#include "support/call.h"
#include "support/labels.h"
#include "support/random_outline.h"
#include "support/same_bits.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>

using namespace orbelin;
using namespace orbelin_test;
using orbelin_test::denseRectangle;

TEST(ImageScoreTerms, WorkedScores) {
    // The mitral valve, r = 0.45, c = 50: J = 0.65, S = 0.6, score 0.62.
    EXPECT_SAME_BITS(interiorTerm(kMv, 0.45f), 0.65f);
    EXPECT_SAME_BITS(edgeTerm(kMv, 50.0f), 0.6f);
    EXPECT_SAME_BITS(imageScore(edgeTerm(kMv, 50.0f), interiorTerm(kMv, 0.45f)), 0.62f);
    // r = 0, c = 30: the lowest score any label gets.
    EXPECT_SAME_BITS(imageScore(edgeTerm(kMv, 30.0f), interiorTerm(kMv, 0.0f)), 0.18f);
    // The edge term drops at c = 70 and is capped only from c = 100 on.
    EXPECT_SAME_BITS(edgeTerm(kMv, 69.0f), 0.79f);
    EXPECT_SAME_BITS(edgeTerm(kMv, 70.0f), 0.7f);
    EXPECT_SAME_BITS(edgeTerm(kMv, 120.0f), 1.2f);
    EXPECT_SAME_BITS(imageScore(1.2f, 0.0f), 0.6f);
    // The aortic sinus wall, r = 0.5, c = 30: J = 0.6, S = 0.65, score 0.63.
    EXPECT_SAME_BITS(interiorTerm(kAorticWall, 0.5f), 0.6f);
    EXPECT_SAME_BITS(edgeTerm(kAorticWall, 30.0f), 0.65f);
    EXPECT_SAME_BITS(imageScore(0.65f, 0.6f), 0.63f);
    EXPECT_SAME_BITS(interiorTerm(kAorticWall, 0.1f), 2.0f);
    EXPECT_SAME_BITS(edgeTerm(kAorticWall, 65.0f), 1.0f);
    EXPECT_SAME_BITS(edgeTerm(kAorticWall, 19.9f), 0.3f);
}

TEST(ImageScoreTerms, FormedInDoublePrecision) {
    // Each value here differs by an ULP from the one single-precision
    // arithmetic gives (shown after it).
    EXPECT_SAME_BITS(interiorTerm(kMv, 0.9f), 1.1999999f);              // 1.2f
    EXPECT_SAME_BITS(interiorTerm(kLvot, 0.45f), 0.44444445f);          // 0.44444448f
    EXPECT_SAME_BITS(interiorTerm(kAorticWall, 0.345f), 0.7797102f);    // 0.7797101f
    EXPECT_SAME_BITS(edgeTerm(kMv, 55.0f), 0.65f);                      // 0.65000004f
    EXPECT_SAME_BITS(edgeTerm(kMv, 73.0f), 0.73f);                      // 0.72999996f
    EXPECT_SAME_BITS(edgeTerm(kAorticWall, 35.0f), 0.725f);             // 0.72499996f
    EXPECT_SAME_BITS(imageScore(0.45f, 0.2f), 0.35f);                   // 0.35000002f
    EXPECT_SAME_BITS(imageScore(0.7f, 0.45f), 0.59999996f);             // 0.6f
}

TEST(ImageScoreTerms, NoInsideIsFullForTractAndWallOnly) {
    EXPECT_TRUE(std::isinf(interiorTerm(kLvot, 0.0f)));
    EXPECT_TRUE(std::isinf(interiorTerm(kAorticWall, 0.0f)));
    EXPECT_EQ(interiorTerm(kAml, 0.0f), 0.0f);
    EXPECT_SAME_BITS(imageScore(0.5f, interiorTerm(kLvot, 0.0f)), 0.7f);  // fill 0.5, no inside
    EXPECT_SAME_BITS(interiorTerm(kLvot, 1.0f), 0.2f);
}

// The regions of one outline, with the planes they are built in.
struct OwnRegions {
    RegionPlanes planes;
    StructureRegions r;
    OwnRegions(const cv::Mat& frame, const std::vector<cv::Point>& outline, Regions wanted = Regions::kWithContrast)
        : planes(frame.size(), NamedContours{{"", outline}}), r(structureRegions(frame, outline, planes, wanted)) {}
};

// The outside region as a plane, row by row as the sums read it.
cv::Mat outsidePlane(OwnRegions& own) {
    cv::Mat plane(own.r.band.size(), CV_8UC1);
    OutsideRows rows(own.r.grownRows, own.planes.row(0, plane.cols), own.planes.row(1, plane.cols));
    for (int y = 0; y < plane.rows; ++y) std::memcpy(plane.ptr(y), rows.next(), static_cast<size_t>(plane.cols));
    return plane;
}

TEST(StructureRegions, ClosedBandHasTheInsideLessTheBand) {
    const cv::Mat frame(200, 200, CV_8UC3, cv::Scalar(10, 10, 10));
    OwnRegions own(frame, denseRectangle(40, 50, 140, 150));
    const StructureRegions& r = own.r;
    EXPECT_EQ(r.crop, cv::Rect(40, 50, 101, 101));
    EXPECT_TRUE(r.hasInterior);
    const int inside = cv::countNonZero(r.interior);
    EXPECT_GT(inside, 80 * 80);
    EXPECT_LT(inside, 101 * 101);
    // The hole's own border is traced on band pixels; the rest of the band is outside it.
    EXPECT_LT(cv::countNonZero(r.interior & r.band), cv::countNonZero(r.band) / 2);
    // An upright rectangle fills its crop: nothing of the crop lies outside.
    EXPECT_EQ(cv::countNonZero(outsidePlane(own)), 0);
    EXPECT_EQ(r.filled, 101 * 101);
}

TEST(StructureRegions, NoInteriorWithoutExactlyTwoBandContours) {
    const cv::Mat frame(200, 200, CV_8UC3, cv::Scalar(10, 10, 10));
    EXPECT_FALSE(OwnRegions(frame, denseRectangle(40, 50, 140, 54)).r.hasInterior);  // thin
    EXPECT_FALSE(OwnRegions(frame, {{20, 20}, {40, 20}, {60, 20}}).r.hasInterior);   // 3 dots
    // Two separate dots: the interior is the second one, filled.
    const OwnRegions two(frame, {{20, 20}, {40, 20}});
    EXPECT_TRUE(two.r.hasInterior);
    EXPECT_GT(cv::countNonZero(two.r.interior), 0);
    OwnRegions one(frame, {{30, 30}});
    EXPECT_EQ(one.r.crop.size(), cv::Size(1, 1));
    EXPECT_EQ(cv::countNonZero(one.r.interior), 0);
    EXPECT_EQ(cv::countNonZero(outsidePlane(one)), 0);
}

TEST(StructureRegions, OutlinesThatCannotBeMeasuredAreErrors) {
    const cv::Mat frame(100, 120, CV_8UC3, cv::Scalar(10, 10, 10));
    EXPECT_NO_THROW(OwnRegions(frame, {{0, 10}, {119, 10}, {119, 99}}));
    // The crop check's own refusal, on each side of the frame: OpenCV would
    // raise an error of its own only later, when the crop is taken.
    const std::vector<cv::Point> outside[] = {{{0, 10}, {120, 10}, {119, 99}},
                                              {{0, 10}, {119, 10}, {119, 100}},
                                              {{-1, 10}, {119, 10}, {119, 99}},
                                              {{0, -1}, {10, 10}, {5, 5}}};
    for (const std::vector<cv::Point>& outline : outside)
        EXPECT_THROW(OwnRegions(frame, outline), std::out_of_range) << outline[0] << " " << outline[2];
    EXPECT_THROW(OwnRegions(frame, {}), std::invalid_argument);
    const cv::Mat twoChannels(100, 120, CV_8UC2, cv::Scalar(10, 10));
    EXPECT_ANY_THROW(OwnRegions(twoChannels, {{10, 10}, {20, 20}, {10, 20}}));
    const cv::Mat bgra(100, 120, CV_8UC4, cv::Scalar(10, 10, 10, 255));
    EXPECT_NO_THROW(OwnRegions(bgra, {{10, 10}, {20, 20}, {10, 20}}));
}

// The regions and their sums as the literal OpenCV steps make them: the mask
// drawn at the frame's size and cropped, a cv::circle per point, the band's
// contours found on a 0/255 copy, the dilation and the masked statistics.
struct LiteralMeasures {
    cv::Mat band, interior, outside;
    int filled;
    RegionSums sums;
    float outsideMean;
};

LiteralMeasures literalMeasures(const cv::Mat& frame, const std::vector<cv::Point>& outline, int interiorLevel) {
    LiteralMeasures m;
    const cv::Rect crop = cv::boundingRect(outline);
    cv::Mat grey;
    cv::cvtColor(frame(crop), grey, cv::COLOR_BGR2GRAY);
    cv::Mat full = cv::Mat::zeros(frame.size(), CV_8UC1);
    cv::drawContours(full, std::vector<std::vector<cv::Point>>{outline}, 0, cv::Scalar(255), cv::FILLED);
    m.filled = cv::countNonZero(full);
    const cv::Mat mask = full(crop);
    m.band = cv::Mat::zeros(crop.size(), CV_8UC1);
    for (const cv::Point& p : outline) cv::circle(m.band, p - crop.tl(), 0, cv::Scalar(1), 10, cv::LINE_8, 0);
    std::vector<std::vector<cv::Point>> contours;
    cv::findContours(m.band * 255, contours, cv::RETR_TREE, cv::CHAIN_APPROX_NONE);
    m.interior = cv::Mat::zeros(crop.size(), CV_8UC1);
    if (contours.size() == 2)
        cv::drawContours(m.interior, std::vector<std::vector<cv::Point>>{contours[1]}, 0, cv::Scalar(1), cv::FILLED);
    cv::Mat grown;
    cv::dilate(mask, grown, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(9, 9)));
    m.outside = cv::Mat::ones(crop.size(), CV_8UC1) - grown;

    cv::Mat interiorGrey = m.interior.mul(grey, 1);
    cv::threshold(interiorGrey, interiorGrey, interiorLevel, 0, cv::THRESH_TOZERO);
    m.sums.bright = cv::countNonZero(interiorGrey);
    m.sums.interior = cv::countNonZero(m.interior);
    cv::Mat bandGrey = m.band.mul(grey, 1);
    cv::threshold(bandGrey, bandGrey, 80, 1, cv::THRESH_TOZERO);
    m.sums.bandGrey = static_cast<int64_t>(cv::sum(bandGrey)[0]);
    m.sums.band = cv::countNonZero(bandGrey);
    m.sums.outside = cv::countNonZero(m.outside);
    m.outsideMean = static_cast<float>(cv::mean(grey, m.outside)[0]);
    return m;
}

TEST(StructureRegions, MatchTheLiteralStepsOnEveryKindOfOutline) {
    cv::RNG rng(20251223);
    for (int trial = 0; trial < 1500; ++trial) {
        const cv::Size size(rng.uniform(8, 160), rng.uniform(8, 160));
        cv::Mat frame(size, rng.uniform(0, 4) == 0 ? CV_8UC4 : CV_8UC3);
        rng.fill(frame, cv::RNG::UNIFORM, 0, 256);
        const std::vector<cv::Point> outline = orbelin_test::randomOutline(rng, size);
        const int level = rng.uniform(0, 2) == 0 ? 30 : 80;
        const LiteralMeasures want = literalMeasures(frame, outline, level);
        OwnRegions own(frame, outline);
        const StructureRegions& got = own.r;
        const RegionSums sums = sumRegions(got, level, 80, own.planes);
        const std::string what = "trial " + std::to_string(trial);
        ASSERT_EQ(cv::countNonZero((got.band != 0) != (want.band != 0)), 0) << what;
        ASSERT_EQ(cv::countNonZero(got.interior != want.interior), 0) << what;
        ASSERT_EQ(cv::countNonZero(outsidePlane(own) != want.outside), 0) << what;
        ASSERT_EQ(got.filled, want.filled) << what;
        ASSERT_EQ(sums.bright, want.sums.bright) << what;
        ASSERT_EQ(sums.interior, want.sums.interior) << what;
        ASSERT_EQ(sums.bandGrey, want.sums.bandGrey) << what;
        ASSERT_EQ(sums.band, want.sums.band) << what;
        ASSERT_EQ(sums.outside, want.sums.outside) << what;
        const double reciprocal = sums.outside == 0 ? 0.0 : 1.0 / static_cast<double>(sums.outside);
        ASSERT_EQ(static_cast<float>(static_cast<double>(sums.outsideGrey) * reciprocal), want.outsideMean) << what;

        // The outflow tract's regions: the interior's counts and the fill, nothing else.
        OwnRegions tract(frame, outline, Regions::kInteriorOnly);
        const RegionSums tractSums = sumRegions(tract.r, level, 80, tract.planes);
        ASSERT_TRUE(tract.r.grownRows.empty()) << what;
        ASSERT_EQ(tract.r.filled, want.filled) << what;
        ASSERT_EQ(tractSums.bright, want.sums.bright) << what;
        ASSERT_EQ(tractSums.interior, want.sums.interior) << what;
    }
}

// Outlines of a few far-apart points with a shallow segment climbing 4 to 8
// rows (the only one climbing more than 5 in some): the segment's pixels on
// the rows its end dots do not both reach lie beyond the dots, and the
// filled outline and what grows from it are found there all the same,
// whether the segment ends a run of neighbouring points or closes the
// outline.
TEST(StructureRegions, FindTheFillPastTheDotsOfLongShallowSegments) {
    cv::RNG rng(20260104);
    cv::Mat frame(60, 140, CV_8UC3);
    rng.fill(frame, cv::RNG::UNIFORM, 0, 256);
    for (int rows = 4; rows <= 8; ++rows) {
        const int bottom = 20 + rows;
        const std::vector<std::vector<cv::Point>> outlines = {{{5, 20}, {125, bottom}, {5, bottom}},
                                                              {{5, bottom}, {125, 20}, {125, bottom}},
                                                              {{5, 20}, {125, bottom}, {125, bottom - 2}},
                                                              {{125, bottom}, {5, bottom}, {5, 20 + rows / 2}, {5, 20}}};
        for (const std::vector<cv::Point>& outline : outlines) {
            const LiteralMeasures want = literalMeasures(frame, outline, 80);
            OwnRegions own(frame, outline);
            const RegionSums sums = sumRegions(own.r, 80, 80, own.planes);
            const std::string what = std::to_string(rows) + " rows, from " + std::to_string(outline[0].x) + ", " +
                                     std::to_string(outline.size()) + " points";
            EXPECT_EQ(own.r.filled, want.filled) << what;
            EXPECT_EQ(cv::countNonZero(outsidePlane(own) != want.outside), 0) << what;
            EXPECT_EQ(sums.outside, want.sums.outside) << what;
            const double reciprocal = sums.outside == 0 ? 0.0 : 1.0 / static_cast<double>(sums.outside);
            EXPECT_EQ(static_cast<float>(static_cast<double>(sums.outsideGrey) * reciprocal), want.outsideMean) << what;
        }
    }
}

// The image scores a locator of either pipeline gives the structures on a frame.
template <typename Locator>
ScoreMap imageScoresOf(const Structures& s, const cv::Mat& frame) {
    Locator locator;
    locator.labels = s.labels;
    locator.labelNames = s.labelNames;
    locator.contours = s.contours;
    locator.imageWidth = frame.cols;
    locator.imageHeight = frame.rows;
    ScoreMap scores;
    locator.imageScores(frame, scores);
    return scores;
}

TEST(ImageScores, MatchTheLiteralStepsToTheBit) {
    // Every label but the interatrial septum (which ends the scoring), in
    // random sets and orders, each with its own outline, on noise frames: the
    // score of every label as the literal steps give it, to the bit.
    const int32_t kScored[] = {kIvs, kAml, kLvot, kAorticWall, kAntSeptum, kLvAntWall, kLaAntWall, kMv};
    cv::RNG rng(20261224);
    for (int trial = 0; trial < 2000; ++trial) {
        const cv::Size size(rng.uniform(16, 200), rng.uniform(16, 200));
        cv::Mat frame(size, rng.uniform(0, 4) == 0 ? CV_8UC4 : CV_8UC3);
        rng.fill(frame, cv::RNG::UNIFORM, 0, 256);
        std::vector<SegmentRecord> records;
        std::vector<OutlinePoint> points;
        for (int32_t label : kScored) {
            if (rng.uniform(0, 2) == 0) continue;
            const std::vector<cv::Point> outline = randomOutline(rng, size);
            SegmentRecord r{};
            r.label = label;
            r.pointCount = static_cast<int32_t>(outline.size());
            records.push_back(r);
            for (const cv::Point& q : outline) points.push_back({q.x, q.y});
        }
        const Structures s = buildStructures(records, points.data());
        ScoreMap got = imageScoresOf<GateLocator>(s, frame);
        const ScoreMap want = imageScoresOf<orbelin_reference::GateLocator>(s, frame);
        ASSERT_EQ(got.size(), want.size()) << "trial " << trial;
        for (const auto& [label, score] : want) ASSERT_SAME_BITS(got[label], score) << "trial " << trial << ", label " << label;
    }
}

TEST(ImageScores, ContrastCountsEitherWay) {
    // A mitral valve of three corners, each drawn as a disc on the ground: the
    // band (discs around the corners) is all ink, the outside (the crop beyond
    // the hypotenuse) all ground, there is no interior. A band darker than
    // its surroundings by 100 is as much contrast as one brighter by 100.
    const std::vector<cv::Point> outline = {{20, 20}, {120, 20}, {20, 120}};
    SegmentRecord record{};
    record.label = kMv;
    record.pointCount = static_cast<int32_t>(outline.size());
    std::vector<OutlinePoint> points;
    for (const cv::Point& p : outline) points.push_back({p.x, p.y});
    const Structures s = buildStructures({record}, points.data());
    for (const auto& [ink, ground] : {std::pair{100, 200}, std::pair{200, 100}}) {
        cv::Mat frame(140, 140, CV_8UC3, cv::Scalar::all(ground));
        for (const cv::Point& p : outline) cv::circle(frame, p, 6, cv::Scalar::all(ink), cv::FILLED);
        // Edge term 0.01 × 100 = 1, interior term 0: 0.6 × 1.
        EXPECT_SAME_BITS(imageScoresOf<GateLocator>(s, frame)[kMv], 0.6f) << "ink " << ink << " on " << ground;
    }
}

// The fill score's count: the outline filled on a frame-sized canvas.
int64_t filledInFrame(const std::vector<cv::Point>& outline, cv::Size frame) {
    cv::Mat canvas = cv::Mat::zeros(frame, CV_8UC1);
    fillOutline(canvas, outline, {0, 0}, 255);
    return cv::countNonZero(canvas);
}

TEST(FillOutline, CropHoldsTheFramesPixels) {
    cv::RNG rng(7);
    for (int trial = 0; trial < 200; ++trial) {
        std::vector<cv::Point> outline;
        const int n = rng.uniform(3, 12);
        for (int i = 0; i < n; ++i) outline.emplace_back(rng.uniform(0, 300), rng.uniform(0, 200));
        cv::Mat frame = cv::Mat::zeros(200, 300, CV_8UC1);
        cv::drawContours(frame, std::vector<std::vector<cv::Point>>{outline}, 0, cv::Scalar(255), cv::FILLED);
        const cv::Rect box = cv::boundingRect(outline);
        cv::Mat crop = cv::Mat::zeros(box.size(), CV_8UC1);
        fillOutline(crop, outline, box.tl(), 255);
        ASSERT_EQ(cv::countNonZero(frame(box) != crop), 0) << trial;
        ASSERT_EQ(cv::countNonZero(frame), cv::countNonZero(crop)) << trial;
    }
}

TEST(OutlineFillScore, WorkedScores) {
    const GateLocator g;
    const cv::Size frame(320, 240);
    const auto score = [&](const std::vector<cv::Point>& outline) {
        return g.outlineFillScore(outline, filledInFrame(outline, frame));
    };
    EXPECT_EQ(score({{0, 0}, {39, 0}, {39, 59}, {0, 59}}), 1.0f);  // fill 2400 / 2301
    const float triangle = score({{10, 10}, {110, 10}, {10, 110}});
    EXPECT_GT(triangle, 0.5f);
    EXPECT_LT(triangle, 0.55f);
    EXPECT_EQ(score({{10, 10}, {50, 10}, {90, 10}}), 1.0f);  // no area: infinite fill
    // A crescent fills little of its rectangle.
    std::vector<cv::Point> crescent;
    for (int a = -80; a <= 80; a += 4)
        crescent.emplace_back(150 + static_cast<int>(100 * std::cos(a * CV_PI / 180)),
                              120 + static_cast<int>(100 * std::sin(a * CV_PI / 180)));
    for (int a = 80; a >= -80; a -= 4)
        crescent.emplace_back(140 + static_cast<int>(95 * std::cos(a * CV_PI / 180)),
                              120 + static_cast<int>(95 * std::sin(a * CV_PI / 180)));
    EXPECT_EQ(score(crescent), 0.5f);
}

TEST(StructureSetConfidence, Tables) {
    struct Case {
        bool methodA;
        std::vector<int32_t> labels;
        float expected;
    };
    const Case cases[] = {
        {true, {kIvs, kLvot, kMv}, 0.6f},
        {true, {kIvs, kLvot, kAorticWall}, 0.7f},
        {true, {kIvs, kAml, kLvot, kAorticWall}, 0.85f},
        {true, {kIvs, kLvot, kAorticWall, kLvAntWall}, 0.8f},
        {true, {kIvs, kLvot, kLvAntWall, kMv}, 0.75f},
        {true, {kIvs, kAml, kAorticWall, kIas, kMv}, 0.95f},
        {true, {kIvs, kAml, kLvot, kAorticWall, kIas, kMv}, 0.0f},
        {false, {kLvot, kAorticWall, kAntSeptum}, 0.85f},
        {false, {kAml, kAorticWall, kAntSeptum}, 0.75f},
        {false, {kAml, kLvot, kAorticWall}, 0.8f},
        {false, {kLvot, kLvot, kAorticWall}, 0.8f},
        {false, {kAml, kLvot, kAorticWall, kAntSeptum}, 0.95f},
        {false, {kAml, kLvot, kAorticWall, kAntSeptum, kLvAntWall}, 0.0f},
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
