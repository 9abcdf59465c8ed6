// The structures' rectangles against cv::minAreaRect of the whole point set,
// to the bit: outlines traced from label maps (one structure may hold several),
// and clouds with repeated and collinear points.
#include "core/min_area_rect.h"
#include "support/sweep_count.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <cstring>
#include <string>
#include <vector>

using namespace orbelin;

namespace {

using PointSet = std::vector<cv::Point>;

// Empty when minAreaRectOf gives OpenCV's rectangle to the bit, or raises
// OpenCV's error where OpenCV does (far from the origin its float hull can
// collapse).
std::string mismatch(const PointSet& points) {
    cv::RotatedRect expected;
    try {
        expected = cv::minAreaRect(points);
    } catch (const cv::Exception&) {
        try {
            minAreaRectOf(points);
        } catch (const cv::Exception&) {
            return "";
        }
        return "no error where OpenCV raises one, " + std::to_string(points.size()) + " points";
    }
    const cv::RotatedRect got = minAreaRectOf(points);
    if (std::memcmp(&expected, &got, sizeof got) == 0) return "";
    return "another rectangle, " + std::to_string(points.size()) + " points";
}

// The outlines of filled shapes on a label map, one after another.
PointSet traced(cv::RNG& rng, int shapes) {
    cv::Mat map = cv::Mat::zeros(240, 320, CV_8UC1);
    for (int i = 0; i < shapes; ++i) {
        const cv::Point2f centre(rng.uniform(0.0f, 320.0f), rng.uniform(0.0f, 240.0f));
        if (rng.uniform(0, 2) == 0) {
            const cv::RotatedRect r(centre, cv::Size2f(rng.uniform(1.0f, 200.0f), rng.uniform(1.0f, 60.0f)),
                                    rng.uniform(0.0f, 180.0f));
            cv::Point2f c[4];
            r.points(c);
            std::vector<cv::Point> corners;
            for (const cv::Point2f& p : c) corners.emplace_back(cvRound(p.x), cvRound(p.y));
            cv::fillConvexPoly(map, corners, cv::Scalar(255));
        } else {
            cv::ellipse(map, centre, cv::Size2f(rng.uniform(1.0f, 80.0f), rng.uniform(1.0f, 80.0f)),
                        rng.uniform(0.0f, 180.0f), 0, 360, cv::Scalar(255), cv::FILLED);
        }
    }
    std::vector<PointSet> contours;
    cv::findContours(map, contours, cv::RETR_LIST, cv::CHAIN_APPROX_NONE);
    PointSet all;
    for (const PointSet& c : contours) all.insert(all.end(), c.begin(), c.end());
    return all;
}

}  // namespace

TEST(MinAreaRect, TracedOutlinesGiveOpenCvsRectangle) {
    cv::RNG rng(5);
    const int outlines = orbelin_test::sweepCount(3000);
    for (int n = 0; n < outlines; ++n) {
        PointSet points = traced(rng, 1 + n % 3);
        if (points.empty()) continue;
        if (n % 5 == 0) std::reverse(points.begin(), points.end());
        if (n % 7 == 0) points.insert(points.end(), points.begin(), points.begin() + points.size() / 2);
        ASSERT_EQ(mismatch(points), "") << n;
    }
}

TEST(MinAreaRect, CloudsWithRepeatsAndCollinearPointsGiveOpenCvsRectangle) {
    cv::RNG rng(6);
    const int clouds = orbelin_test::sweepCount(20000);
    for (int n = 0; n < clouds; ++n) {
        const int count = rng.uniform(1, 200);
        const int span = n % 3 == 0 ? 6 : n % 3 == 1 ? 60 : 3000;
        PointSet points;
        for (int i = 0; i < count; ++i) points.emplace_back(rng.uniform(-span, span), rng.uniform(-span / 4, span / 4));
        if (n % 4 == 0)
            for (int i = 0; i < count; ++i) points.push_back(points[rng.uniform(0, count)]);
        switch (n % 10) {
            case 1: for (cv::Point& p : points) p.y = p.x / 2 + 1; break;  // on (nearly) one line
            case 2: for (cv::Point& p : points) p.x = 7; break;            // one column
            case 3: for (cv::Point& p : points) p.y = -3; break;           // one row
            case 4: for (cv::Point& p : points) p = cv::Point(2, 9); break;  // one point, repeated
            default: break;
        }
        ASSERT_EQ(mismatch(points), "") << n;
    }
}

TEST(MinAreaRect, WideOrFarSetsGiveOpenCvsRectangle) {
    // Spread beyond what the corner search takes, and far from the origin.
    cv::RNG rng(7);
    for (int n = 0; n < 200; ++n) {
        PointSet points = traced(rng, 2);
        if (points.empty()) continue;
        const cv::Point shift(rng.uniform(-(1 << 29), 1 << 29), rng.uniform(-(1 << 29), 1 << 29));
        for (cv::Point& p : points) p += shift;
        if (n % 2 == 0) points.push_back(points.front() + cv::Point(n % 4 == 0 ? 1 << 28 : -(1 << 28), 1));
        ASSERT_EQ(mismatch(points), "") << n;
    }
}

TEST(MinAreaRect, RefusesEmptyAndOutOfRangeSets) {
    EXPECT_THROW(minAreaRectOf({}), std::invalid_argument);
    // The range ends one short of ±2^30 on each of the four sides: the last
    // coordinate inside gives OpenCV's rectangle, the first outside none.
    constexpr int kReach = 1 << 30;
    const cv::Point outward[] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    for (const cv::Point& d : outward) {
        const cv::Point inside = (kReach - 1) * d, outside = kReach * d;
        EXPECT_EQ(mismatch({{0, 0}, {3, 5}, inside}), "") << inside;
        EXPECT_THROW(minAreaRectOf({{0, 0}, {3, 5}, outside}), std::out_of_range) << outside;
    }
}
