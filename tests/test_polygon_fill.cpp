// The polygon fill against cv::drawContours with cv::FILLED, the call it
// stands for, on the polygons a call can hand it.
#include "core/polygon_fill.h"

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

// Polygons of every shape the fill meets: random vertices (self-crossing
// ones included), traced outlines of filled shapes, straight and repeated
// points, and single points.
std::vector<cv::Point> anyPolygon(cv::RNG& rng, cv::Size size) {
    const auto point = [&] { return cv::Point(rng.uniform(0, size.width), rng.uniform(0, size.height)); };
    std::vector<cv::Point> out;
    switch (rng.uniform(0, 5)) {
        case 0:
            for (int i = rng.uniform(1, 30); i > 0; --i) out.push_back(point());
            break;
        case 1:
        case 2: {
            cv::Mat shapes = cv::Mat::zeros(size, CV_8UC1);
            for (int i = rng.uniform(1, 4); i > 0; --i)
                cv::circle(shapes, point(), rng.uniform(1, 40), cv::Scalar(255), cv::FILLED);
            if (rng.uniform(0, 2) == 0) cv::circle(shapes, point(), rng.uniform(1, 20), cv::Scalar(0), cv::FILLED);
            std::vector<std::vector<cv::Point>> traced;
            cv::findContours(shapes, traced, cv::RETR_TREE, cv::CHAIN_APPROX_NONE);
            for (const auto& t : traced) out.insert(out.end(), t.begin(), t.end());
            break;
        }
        case 3: {
            cv::LineIterator line(cv::Rect(cv::Point(), size), point(), point());
            for (int i = 0; i < line.count; ++i, ++line) out.push_back(line.pos());
            break;
        }
        default:
            out.assign(static_cast<size_t>(rng.uniform(1, 4)), point());
            break;
    }
    if (out.empty()) out.push_back(point());
    return out;
}

TEST(PolygonFill, MatchesDrawContoursFilled) {
    cv::RNG rng(1234);
    for (int trial = 0; trial < 4000; ++trial) {
        const cv::Size size(rng.uniform(1, 120), rng.uniform(1, 120));
        const std::vector<cv::Point> polygon = anyPolygon(rng, size);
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

TEST(PolygonFill, RefusesPointsOffTheCanvas) {
    cv::Mat canvas = cv::Mat::zeros(10, 10, CV_8UC1);
    EXPECT_THROW(fillPolygon(canvas, {{0, 0}, {10, 5}, {3, 3}}, {0, 0}, 1), cv::Exception);
    EXPECT_THROW(fillPolygon(canvas, {{1, 1}, {5, 5}}, {-2, 0}, 1), cv::Exception);
    cv::Mat colour = cv::Mat::zeros(10, 10, CV_8UC3);
    EXPECT_THROW(fillPolygon(colour, {{1, 1}}, {0, 0}, 1), cv::Exception);
}

}  // namespace
}  // namespace orbelin
