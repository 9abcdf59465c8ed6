#include "placement_b/outline_crossing.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

using namespace orbelin;

namespace {

const std::vector<cv::Point> kSquare = {{50, 50}, {150, 50}, {150, 150}, {50, 150}};

cv::Point cross(const cv::Mat& mask, cv::Point from, cv::Point to, std::vector<cv::Point> outline) {
    cv::Point result(-1, -1);
    outlineCrossing(mask, from, to, std::move(outline), result);
    return result;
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

TEST(OutlineCrossing, OutlineFarOutsideTheFrameIsNotDrawn) {
    const cv::Mat mask = cv::Mat::zeros(200, 200, CV_8UC1);
    const std::vector<cv::Point> far = {{50, 50}, {150, 50}, {150, -2147483647}, {50, 150}};
    EXPECT_EQ(cross(mask, {100, 0}, {100, 199}, far), cv::Point(0, 0));
}
