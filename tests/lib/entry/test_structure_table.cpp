#include "core/contour_moments.h"
#include "entry/structure_table.h"
#include "support/labels.h"
#include "support/random_outline.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

using namespace orbelin;
using namespace orbelin_test;

namespace {

SegmentRecord record(int32_t label, int32_t count) {
    SegmentRecord r{};
    r.label = label;
    r.pointCount = count;
    return r;
}

std::vector<OutlinePoint> numberedPoints(int n) {
    std::vector<OutlinePoint> p;
    for (int i = 0; i < n; ++i) p.push_back({i, 100 + i});
    return p;
}

}  // namespace

TEST(StructureTable, RecordsOwnConsecutiveRunsOfPoints) {
    const auto points = numberedPoints(9);
    Structures s = buildStructures({record(kLvot, 4), record(kAorticWall, 5)}, points.data());
    EXPECT_EQ(s.labels, (Labels{kLvot, kAorticWall}));
    ASSERT_EQ(s.segments.size(), 2u);
    EXPECT_EQ(s.segments.at(1).pointCount, 5);
    ASSERT_EQ(s.contours.at(kOutflowTractName).size(), 4u);
    EXPECT_EQ(s.contours.at(kOutflowTractName)[3], cv::Point(3, 103));
    ASSERT_EQ(s.contours.at(kAorticSinusWallName).size(), 5u);
    EXPECT_EQ(s.contours.at(kAorticSinusWallName)[0], cv::Point(4, 104));
}

TEST(StructureTable, RepeatedLabelKeepsTheLastPointsButAdvancesTheOffset) {
    const auto points = numberedPoints(7);
    Structures s = buildStructures({record(kIvs, 3), record(kIvs, 2), record(kAorticWall, 2)}, points.data());
    EXPECT_EQ(s.labels, (Labels{kIvs, kIvs, kAorticWall}));
    EXPECT_EQ(s.segments.size(), 3u);
    EXPECT_EQ(s.contours.at(kBasalSeptumName), (PointSet{{3, 103}, {4, 104}}));
    EXPECT_EQ(s.contours.at(kAorticSinusWallName), (PointSet{{5, 105}, {6, 106}}));
}

TEST(StructureTable, UnknownLabelsShareTheEmptyName) {
    const auto points = numberedPoints(3);
    Structures s = buildStructures({record(12, 1), record(0, 2)}, points.data());
    EXPECT_EQ(s.labelNames.at(12), "");
    EXPECT_EQ(s.labelNames.at(0), "");
    EXPECT_EQ(s.labelNames.size(), 11u);
    EXPECT_EQ(s.contours.size(), 1u);
    EXPECT_EQ(s.contours.at(""), (PointSet{{1, 101}, {2, 102}}));
}

TEST(StructureTable, EmptyRecordHasAnEmptySet) {
    Structures s = buildStructures({record(kMv, 0)}, nullptr);
    EXPECT_TRUE(s.contours.at(s.labelNames.at(kMv)).empty());
}

TEST(StructureTable, NamesAreTheGbkBytes) {
    // "左室流出道" in GBK.
    EXPECT_EQ(kOutflowTractName, std::string("\xd7\xf3\xca\xd2\xc1\xf7\xb3\xf6\xb5\xc0"));
    Structures s = buildStructures({}, nullptr);
    EXPECT_EQ(s.labelNames.size(), 9u);
    EXPECT_EQ(s.labelNames.at(kLvot), kOutflowTractName);
}

TEST(Centroid, IsTheCentreOfTheEnclosedArea) {
    EXPECT_EQ(centroidOf({{0, 0}, {10, 0}, {10, 10}, {0, 10}}), cv::Point(5, 5));
    EXPECT_EQ(centroidOf({{0, 0}, {0, 10}, {10, 10}, {10, 0}}), cv::Point(5, 5));
    EXPECT_EQ(centroidOf({{0, 0}, {3, 0}, {3, 3}, {0, 3}}), cv::Point(1, 1));  // 1.5 truncates
    // Not the mean of the points: extra points along one side do not move it.
    EXPECT_EQ(centroidOf({{0, 0}, {2, 0}, {4, 0}, {6, 0}, {8, 0}, {10, 0}, {10, 10}, {0, 10}}),
              cv::Point(5, 5));
}

// The moments a centroid takes, to the bit, against cv::moments: outlines of
// every kind from small frames, and the same far out, where the products
// round.
TEST(Centroid, FirstMomentsAreCvMoments) {
    cv::RNG rng(1223);
    for (int trial = 0; trial < 3000; ++trial) {
        const cv::Size size(rng.uniform(2, 300), rng.uniform(2, 300));
        std::vector<cv::Point> outline = orbelin_test::randomOutline(rng, size);
        if (trial % 3 == 0) {
            // Drawn in double: cv::RNG's int form overflows on a range this wide.
            const auto anywhere = [&rng] { return static_cast<int>(rng.uniform(-2.0e9, 2.0e9 - 300.0)); };
            const cv::Point far(anywhere(), anywhere());
            for (cv::Point& p : outline) p += far;
        }
        const cv::Moments want = cv::moments(outline, true);
        const FirstMoments got = firstMomentsOf(outline);
        ASSERT_EQ(got.m00, want.m00) << trial;
        ASSERT_EQ(got.m10, want.m10) << trial;
        ASSERT_EQ(got.m01, want.m01) << trial;
    }
}

TEST(Centroid, NoneWithoutArea) {
    EXPECT_FALSE(centroidOf({}));
    EXPECT_FALSE(centroidOf({{4, 4}}));
    EXPECT_FALSE(centroidOf({{0, 0}, {5, 5}, {10, 10}}));
}

TEST(Centroid, LoopStopsAtTheNumberOfNames) {
    const auto points = numberedPoints(0);
    std::vector<cv::Point> square = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    std::vector<OutlinePoint> p;
    for (int i = 0; i < 4; ++i)
        for (const cv::Point& q : square) p.push_back({q.x, q.y});
    Structures s =
        buildStructures({record(kLvot, 4), record(kLvot, 4), record(kAorticWall, 4), record(kAntSeptum, 4)},
                        p.data());
    EXPECT_FALSE(visitedCentroid(s, kBasalAnteriorSeptumName).visited);
    const VisitedCentroid wall = visitedCentroid(s, kAorticSinusWallName);
    EXPECT_TRUE(wall.visited);
    EXPECT_EQ(wall.centre, cv::Point(5, 5));
    EXPECT_EQ(s.contours.size(), 3u);
}
