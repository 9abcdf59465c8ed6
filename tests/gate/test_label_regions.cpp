// A label map's structures from one pass over it, against the literal way:
// for each value its mask, the mask's regions labelled by OpenCV, the
// largest one's contour (appendOutline). Every record and point must agree,
// on maps made to hold many regions of equal size (where only the labelling
// order tells them apart), regions that touch the edges, single pixels,
// thin lines and odd sizes.
#include "gate/inputs/label_regions.h"
#include "label_map_reference.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <random>
#include <string>

namespace orbelin_gate {
namespace {

void expectSame(const cv::Mat& map, const std::string& what) {
    const FrameStructures expected = valueByValue(map), got = structuresOfLabels(map);
    ASSERT_EQ(got.records.size(), expected.records.size()) << what;
    for (size_t k = 0; k < expected.records.size(); ++k) {
        ASSERT_EQ(got.records[k].label, expected.records[k].label) << what;
        ASSERT_EQ(got.records[k].pointCount, expected.records[k].pointCount)
            << what << ", label " << expected.records[k].label;
    }
    ASSERT_EQ(got.points.size(), expected.points.size()) << what;
    for (size_t k = 0; k < expected.points.size(); ++k) {
        ASSERT_EQ(got.points[k].x, expected.points[k].x) << what << ", point " << k;
        ASSERT_EQ(got.points[k].y, expected.points[k].y) << what << ", point " << k;
    }
}

// Noise of a few values: many small regions, most of equal size.
cv::Mat noise(std::mt19937& rng, cv::Size size, int values, double fill) {
    cv::Mat map(size, CV_8UC1);
    std::uniform_real_distribution<double> on(0, 1);
    std::uniform_int_distribution<int> value(1, values);
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x) map.at<uint8_t>(y, x) = on(rng) < fill ? static_cast<uint8_t>(value(rng)) : 0;
    return map;
}

// Filled shapes over one another, some running off the map.
cv::Mat shapes(std::mt19937& rng, cv::Size size, int count) {
    cv::Mat map = cv::Mat::zeros(size, CV_8UC1);
    std::uniform_int_distribution<int> x(-5, size.width + 5), y(-5, size.height + 5), r(1, 12), value(1, 9), kind(0, 2);
    for (int k = 0; k < count; ++k) {
        const cv::Scalar v(value(rng));
        switch (kind(rng)) {
            case 0: cv::circle(map, {x(rng), y(rng)}, r(rng), v, cv::FILLED); break;
            case 1: cv::rectangle(map, cv::Rect(x(rng), y(rng), r(rng), r(rng)), v, cv::FILLED); break;
            default: cv::line(map, {x(rng), y(rng)}, {x(rng), y(rng)}, v, 1, cv::LINE_8); break;
        }
    }
    return map;
}

TEST(LabelRegions, AgreeWithTracingEachValuesMask) {
    std::mt19937 rng(20270104);
    std::uniform_int_distribution<int> side(1, 37);
    for (int round = 0; round < 1500; ++round) {
        const cv::Size size(side(rng), side(rng));
        const std::string what = "round " + std::to_string(round) + ", " + std::to_string(size.width) + "x" +
                                 std::to_string(size.height);
        expectSame(noise(rng, size, 1 + round % 4, 0.2 + 0.1 * (round % 7)), what + " noise");
        expectSame(shapes(rng, size, 1 + round % 12), what + " shapes");
    }
}

TEST(LabelRegions, AgreeOnMapsOfOneShape) {
    const auto filled = [](cv::Size size, uint8_t v) { return cv::Mat(size, CV_8UC1, cv::Scalar(v)); };
    cv::Mat checker(9, 8, CV_8UC1), stripes(12, 11, CV_8UC1), every(64, 64, CV_8UC1);
    for (int y = 0; y < checker.rows; ++y)
        for (int x = 0; x < checker.cols; ++x) checker.at<uint8_t>(y, x) = static_cast<uint8_t>((x + y) % 2 ? 3 : 0);
    for (int y = 0; y < stripes.rows; ++y)
        for (int x = 0; x < stripes.cols; ++x) stripes.at<uint8_t>(y, x) = static_cast<uint8_t>(1 + (x + 2 * y) % 3);
    // Each of the 255 values spread over the map, a pixel at a time.
    for (int i = 0; i < static_cast<int>(every.total()); ++i) every.data[i] = static_cast<uint8_t>(i % 255 + 1);
    std::mt19937 rowRng(1), columnRng(2);
    const std::vector<std::pair<std::string, cv::Mat>> cases = {
        {"one pixel", filled({1, 1}, 5)},
        {"background only", filled({6, 4}, 0)},
        {"all one value", filled({7, 5}, 2)},
        {"one row", noise(rowRng, {40, 1}, 2, 0.7)},
        {"one column", noise(columnRng, {1, 40}, 2, 0.7)},
        {"diagonal checkerboard", checker},
        {"stripes of three values", stripes},
        {"every value", every},
    };
    for (const auto& [what, map] : cases) expectSame(map, what);
}

}  // namespace
}  // namespace orbelin_gate
