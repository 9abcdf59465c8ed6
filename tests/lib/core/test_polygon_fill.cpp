// The polygon fill against cv::drawContours with cv::FILLED, the call it
// stands for, on the polygons a call can hand it.
#include "core/polygon_fill.h"
#include "support/random_outline.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <string>
#include <vector>

namespace orbelin {
namespace {

cv::Mat referenceFill(cv::Size size, const std::vector<cv::Point>& points, cv::Point offset, int value) {
    cv::Mat canvas = cv::Mat::zeros(size, CV_8UC1);
    cv::drawContours(canvas, std::vector<std::vector<cv::Point>>{points}, 0, cv::Scalar(value), cv::FILLED,
                     cv::LINE_8, cv::noArray(), INT_MAX, offset);
    return canvas;
}

TEST(PolygonFill, MatchesDrawContoursFilled) {
    cv::RNG rng(1234);
    for (int trial = 0; trial < 4000; ++trial) {
        const cv::Size size(rng.uniform(1, 120), rng.uniform(1, 120));
        // Self-crossing polygons come from the scattered points.
        const std::vector<cv::Point> polygon = orbelin_test::randomOutline(rng, size);
        const cv::Rect box = cv::boundingRect(polygon);
        // Shifted onto a canvas just holding it, as crops are, or left in place.
        const bool cropped = rng.uniform(0, 2) == 0;
        const cv::Size canvasSize = cropped ? box.size() : size;
        const cv::Point offset = cropped ? -box.tl() : cv::Point();
        const int value = rng.uniform(1, 256);
        const cv::Mat want = referenceFill(canvasSize, polygon, offset, value);
        cv::Mat got = cv::Mat::zeros(canvasSize, CV_8UC1);
        fillPolygon(got, polygon, offset, static_cast<uint8_t>(value));
        ASSERT_EQ(cv::countNonZero(got != want), 0) << "trial " << trial << ", " << polygon.size() << " points";
    }
}

TEST(PolygonFill, MatchesOnRowsCrossedHundredsOfTimes) {
    // Scattered points make self-crossing polygons whose rows meet hundreds
    // of edges, where OpenCV's scan sorts quadratically.
    cv::RNG rng(99);
    for (int trial = 0; trial < 200; ++trial) {
        // Thin canvases too: their segments run the whole width or height.
        const int thin = rng.uniform(1, 4);
        const cv::Size size = trial % 4 == 1   ? cv::Size(rng.uniform(200, 3000), thin)
                              : trial % 4 == 2 ? cv::Size(thin, rng.uniform(200, 3000))
                                               : cv::Size(rng.uniform(20, 200), rng.uniform(20, 200));
        std::vector<cv::Point> polygon;
        for (int i = rng.uniform(100, 700); i > 0; --i)
            polygon.emplace_back(rng.uniform(0, size.width), rng.uniform(0, size.height));
        const cv::Mat want = referenceFill(size, polygon, {0, 0}, 255);
        cv::Mat got = cv::Mat::zeros(size, CV_8UC1);
        fillPolygon(got, polygon, {0, 0}, 255);
        ASSERT_EQ(cv::countNonZero(got != want), 0) << "trial " << trial << ", " << polygon.size() << " points";
    }
}

TEST(PolygonFill, CrossingExactlyOnAColumnTheLineMisses) {
    // Teeth 4 pixels wide at the top and 52500 rows deep. An edge's step per
    // row, 4/52500 of a pixel, is 4.99 in 16.16 fixed point and truncated to
    // 4, so on row 49152 the left edges lie exactly on column 8i + 3 while
    // their lines, 0.745 of a pixel further on, paint 8i + 4: the crossing
    // alone fills 8i + 3. Two teeth are a few crossings a row, sorted; forty
    // are 80, counted per column.
    constexpr int kDepth = 52500, kRow = 49152;
    for (const int teeth : {2, 40}) {
        std::vector<cv::Point> polygon;
        for (int i = 0; i < teeth; ++i) polygon.insert(polygon.end(), {{8 * i, 0}, {8 * i + 4, kDepth}});
        polygon.emplace_back(8 * teeth, 0);
        const cv::Size size(8 * teeth + 1, kDepth + 1);
        const cv::Mat want = referenceFill(size, polygon, {0, 0}, 255);
        ASSERT_EQ(want.at<uint8_t>(kRow, 3), 255);
        ASSERT_EQ(want.at<uint8_t>(kRow, 2), 0);
        cv::Mat got = cv::Mat::zeros(size, CV_8UC1);
        fillPolygon(got, polygon, {0, 0}, 255);
        EXPECT_EQ(cv::countNonZero(got != want), 0) << teeth << " teeth";
    }
}

// A closed walk between neighbouring pixels, as traced outlines and band
// borders are: it pauses, turns back on itself and touches its own path, and
// now and then (when `jumpEvery` > 0) leaps to any pixel, mixing edges of one
// row with longer ones.
std::vector<cv::Point> closedWalk(cv::RNG& rng, cv::Size size, int steps, int jumpEvery) {
    const auto inside = [&](cv::Point p) { return cv::Rect(cv::Point(), size).contains(p); };
    const auto anywhere = [&] { return cv::Point(rng.uniform(0, size.width), rng.uniform(0, size.height)); };
    const cv::Point start = anywhere();
    std::vector<cv::Point> walk{start};
    for (int i = 0; i < steps; ++i) {
        if (jumpEvery > 0 && rng.uniform(0, jumpEvery) == 0) {
            walk.push_back(anywhere());
            continue;
        }
        const cv::Point next = walk.back() + cv::Point(rng.uniform(-1, 2), rng.uniform(-1, 2));
        if (inside(next)) walk.push_back(next);
    }
    // Back to the start the way a trace closes, one neighbour at a time.
    for (cv::Point p = walk.back(); p != start;) {
        p += cv::Point((start.x > p.x) - (start.x < p.x), (start.y > p.y) - (start.y < p.y));
        if (p != start) walk.push_back(p);
    }
    return walk;
}

TEST(PolygonFill, MatchesOnClosedWalksBetweenNeighbours) {
    struct Kind {
        int minSide, maxSide, minSteps, maxSteps, jumpEvery;
    };
    // Loose walks on roomy canvases; tangled ones crossing each row more than
    // sixty times; walks with a few leaps and with many.
    const Kind kinds[] = {{20, 300, 50, 2000, 0}, {3, 30, 500, 3000, 0}, {20, 200, 100, 1500, 200},
                          {1, 40, 50, 800, 8}};
    cv::RNG rng(4321);
    for (const Kind& kind : kinds) {
        for (int trial = 0; trial < 300; ++trial) {
            const int width = rng.uniform(kind.minSide, kind.maxSide + 1);
            const cv::Size size(width, rng.uniform(kind.minSide, kind.maxSide + 1));
            const std::vector<cv::Point> walk =
                closedWalk(rng, size, rng.uniform(kind.minSteps, kind.maxSteps + 1), kind.jumpEvery);
            const cv::Rect box = cv::boundingRect(walk);
            const bool cropped = rng.uniform(0, 2) == 0;
            const cv::Size canvasSize = cropped ? box.size() : size;
            const cv::Point offset = cropped ? -box.tl() : cv::Point();
            const cv::Mat want = referenceFill(canvasSize, walk, offset, 255);
            cv::Mat got = cv::Mat::zeros(canvasSize, CV_8UC1);
            fillPolygon(got, walk, offset, 255);
            ASSERT_EQ(cv::countNonZero(got != want), 0)
                << "jumps every " << kind.jumpEvery << ", trial " << trial << ", " << walk.size() << " points";
        }
    }
}

TEST(PolygonFill, RefusesPointsOffTheCanvas) {
    cv::Mat canvas = cv::Mat::zeros(10, 10, CV_8UC1);
    EXPECT_THROW(fillPolygon(canvas, {{0, 0}, {10, 5}, {3, 3}}, {0, 0}, 1), cv::Exception);
    EXPECT_THROW(fillPolygon(canvas, {{1, 1}, {5, 5}}, {-2, 0}, 1), cv::Exception);
    EXPECT_THROW(fillPolygon(canvas, {{3, 3}, {4, 10}, {5, 3}}, {0, 0}, 1), cv::Exception);
    EXPECT_THROW(fillPolygon(canvas, {{3, 3}, {4, 4}}, {0, -4}, 1), cv::Exception);
    cv::Mat colour = cv::Mat::zeros(10, 10, CV_8UC3);
    EXPECT_THROW(fillPolygon(colour, {{1, 1}}, {0, 0}, 1), cv::Exception);
}

}  // namespace
}  // namespace orbelin
