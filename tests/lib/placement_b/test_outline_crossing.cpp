#include "placement_b/outline_crossing.h"
#include "support/sweep_count.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <climits>
#include <cstdint>

using namespace orbelin;

namespace {

const std::vector<cv::Point> kSquare = {{50, 50}, {150, 50}, {150, 150}, {50, 150}};

cv::Point cross(const cv::Mat& mask, cv::Point from, cv::Point to, std::vector<cv::Point> outline) {
    cv::Point result(-1, -1);
    outlineCrossing(mask, from, to, std::move(outline), result);
    return result;
}

// The crossing as the frame-sized clones of the mask give it.
cv::Point frameCrossing(const cv::Mat& mask, cv::Point from, cv::Point to,
                        const std::vector<cv::Point>& outline) {
    cv::Mat lineLayer = mask.clone(), outlineLayer = mask.clone(), sum = mask.clone();
    cv::line(lineLayer, from, to, cv::Scalar(100), 2, cv::LINE_8, 0);
    cv::drawContours(outlineLayer, std::vector<std::vector<cv::Point>>{outline}, -1,
                     cv::Scalar(100), 2, cv::LINE_8, cv::noArray(), INT_MAX, cv::Point(0, 0));
    cv::add(lineLayer, outlineLayer, sum, cv::noArray(), -1);
    cv::threshold(sum, sum, 199, 255, cv::THRESH_BINARY);
    std::vector<std::vector<cv::Point>> regions;
    cv::findContours(sum, regions, cv::RETR_TREE, cv::CHAIN_APPROX_NONE, cv::Point(0, 0));
    if (regions.size() != 2) return {0, 0};
    cv::Point centres[2];
    for (int i = 0; i < 2; ++i) {
        int32_t sx = 0, sy = 0;
        for (const cv::Point& p : regions[i]) {
            sx += p.x;
            sy += p.y;
        }
        const auto count = static_cast<int32_t>(regions[i].size());
        centres[i] = {sx / count, sy / count};
    }
    return centres[0].y <= centres[1].y ? centres[0] : centres[1];
}

}  // namespace

TEST(OutlineCrossing, TheUpperOfTwoCrossings) {
    const cv::Mat mask = cv::Mat::zeros(200, 200, CV_8UC1);
    const cv::Point p = cross(mask, {100, 0}, {100, 199}, kSquare);
    EXPECT_NEAR(p.x, 100, 2);
    EXPECT_NEAR(p.y, 50, 2);
    EXPECT_EQ(cv::countNonZero(mask), 0);  // the caller's mask is never drawn on
}

TEST(OutlineCrossing, EqualRowsTakeTheFirstFound) {
    // A horizontal line through the square's sides: both regions share a row,
    // and the first contour OpenCV lists is the one on the right.
    const cv::Mat mask = cv::Mat::zeros(200, 200, CV_8UC1);
    cv::Mat lineLayer = mask.clone(), outlineLayer = mask.clone(), sum;
    cv::line(lineLayer, {0, 100}, {199, 100}, cv::Scalar(100), 2);
    cv::drawContours(outlineLayer, std::vector<std::vector<cv::Point>>{kSquare}, -1, cv::Scalar(100), 2);
    cv::threshold(lineLayer + outlineLayer, sum, 199, 255, cv::THRESH_BINARY);
    std::vector<std::vector<cv::Point>> regions;
    cv::findContours(sum, regions, cv::RETR_TREE, cv::CHAIN_APPROX_NONE);
    ASSERT_EQ(regions.size(), 2u);
    const auto centre = [](const std::vector<cv::Point>& c) {
        cv::Point s(0, 0);
        for (const cv::Point& p : c) s += p;
        return cv::Point(s.x / static_cast<int>(c.size()), s.y / static_cast<int>(c.size()));
    };
    ASSERT_EQ(centre(regions[0]).y, centre(regions[1]).y);
    EXPECT_EQ(cross(mask, {0, 100}, {199, 100}, kSquare), centre(regions[0]));
    EXPECT_NEAR(centre(regions[0]).x, 150, 2);
}

TEST(OutlineCrossing, OriginForAnyOtherNumberOfRegions) {
    const cv::Mat mask = cv::Mat::zeros(200, 200, CV_8UC1);
    EXPECT_EQ(cross(mask, {0, 10}, {199, 10}, kSquare), cv::Point(0, 0));      // misses
    EXPECT_EQ(cross(mask, {40, 40}, {60, 40}, kSquare), cv::Point(0, 0));      // none at a corner's side
    EXPECT_EQ(cross(mask, {50, 20}, {50, 180}, kSquare), cv::Point(0, 0));     // along one side
    const std::vector<cv::Point> comb = {{20, 50}, {180, 50}, {180, 150}, {140, 150}, {140, 80},
                                         {60, 80},  {60, 150}, {20, 150}};
    EXPECT_EQ(cross(mask, {0, 120}, {199, 120}, comb), cv::Point(0, 0));       // four crossings
}

TEST(OutlineCrossing, DrawnMaskPixelsCountAsRegions) {
    cv::Mat mask = cv::Mat::zeros(200, 200, CV_8UC1);
    cv::circle(mask, {20, 180}, 3, cv::Scalar(150), cv::FILLED);
    EXPECT_EQ(cross(mask, {100, 0}, {100, 199}, kSquare), cv::Point(0, 0));
}

TEST(OutlineCrossing, ASinglePixelOfTheMaskPassesFromTheDrawnValueUp) {
    // Anywhere in a row, its last pixels included (203 is not a whole number
    // of 8-pixel words); a value just below the drawn one adds no region.
    const cv::Point crossing = cross(cv::Mat::zeros(200, 203, CV_8UC1), {100, 0}, {100, 199}, kSquare);
    ASSERT_NE(crossing, cv::Point(0, 0));
    for (const cv::Point at : {cv::Point(0, 0), cv::Point(101, 20), cv::Point(202, 199)}) {
        cv::Mat mask = cv::Mat::zeros(200, 203, CV_8UC1);
        mask.at<uint8_t>(at) = 100;
        EXPECT_EQ(cross(mask, {100, 0}, {100, 199}, kSquare), cv::Point(0, 0)) << at;
        mask.at<uint8_t>(at) = 99;
        EXPECT_EQ(cross(mask, {100, 0}, {100, 199}, kSquare), crossing) << at;
    }
}

TEST(OutlineCrossing, OutlineFarOutsideTheFrameIsNotDrawn) {
    const cv::Mat mask = cv::Mat::zeros(200, 200, CV_8UC1);
    const std::vector<cv::Point> far = {{50, 50}, {150, 50}, {150, -2147483647}, {50, 150}};
    EXPECT_EQ(cross(mask, {100, 0}, {100, 199}, far), cv::Point(0, 0));
}

TEST(OutlineCrossing, EmptyOutlineIsRefusedAsByTheDrawing) {
    const cv::Mat mask = cv::Mat::zeros(200, 200, CV_8UC1);
    EXPECT_THROW(cross(mask, {100, 0}, {100, 199}, {}), cv::Exception);
}

TEST(OutlineCrossing, RandomLinesAndOutlinesCrossAsOnFrameSizedClones) {
    // Dense outlines as traced from a label map and sparse polygons, lines
    // from edge to edge or anywhere out to a few frames away; masks blank,
    // holding values below the drawn one, or holding pixels that pass alone.
    const cv::Size frame(203, 160);  // not a whole number of 8-pixel words
    cv::RNG rng(43);
    int placed = 0;
    const int calls = orbelin_test::sweepCount(1500);
    for (int n = 0; n < calls; ++n) {
        std::vector<cv::Point> outline;
        if (n % 2 == 0) {
            cv::Mat blob = cv::Mat::zeros(frame, CV_8UC1);
            cv::ellipse(blob, {rng.uniform(0, frame.width), rng.uniform(0, frame.height)},
                        {rng.uniform(2, 70), rng.uniform(2, 50)}, rng.uniform(0, 180), 0, 360,
                        cv::Scalar(255), cv::FILLED);
            std::vector<std::vector<cv::Point>> traced;
            cv::findContours(blob, traced, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE);
            outline = traced.front();
        } else {
            for (int i = rng.uniform(1, 9); i > 0; --i)
                outline.emplace_back(rng.uniform(-40, frame.width + 40),
                                     rng.uniform(-40, frame.height + 40));
        }
        const int reach = n % 3 == 0 ? 0 : 2 * frame.width;
        const cv::Point from = n % 3 == 0 ? cv::Point(0, rng.uniform(-80, 240))
                                          : cv::Point(rng.uniform(-reach, reach), rng.uniform(-reach, reach));
        const cv::Point to = n % 3 == 0 ? cv::Point(frame.width, rng.uniform(-80, 240))
                                        : cv::Point(rng.uniform(-reach, reach), rng.uniform(-reach, reach));
        cv::Mat mask = cv::Mat::zeros(frame, CV_8UC1);
        if (n % 5 == 3) cv::randu(mask, 0, 100);
        if (n % 7 == 4)
            cv::circle(mask, {rng.uniform(0, frame.width), rng.uniform(0, frame.height)},
                       rng.uniform(0, 4), cv::Scalar(rng.uniform(100, 256)), cv::FILLED);
        const cv::Point expected = frameCrossing(mask, from, to, outline);
        placed += expected != cv::Point(0, 0);
        ASSERT_EQ(cross(mask, from, to, outline), expected)
            << n << ": " << from << " -> " << to << ", " << outline.size() << " points";
    }
    EXPECT_GT(placed, calls / 10);
}
