// The fan search's steps against the plain operations they stand for: the
// clean-up against OpenCV's closing and opening, the region against its
// connected components, the rim against every pixel's distance, on random
// pictures small enough to hold every border case and ties between regions.
#include "assess/sector_steps.h"
#include "support/synthetic_fan.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

namespace {

using orbelin_assess::sector_steps::cleanEchoMask;
using orbelin_assess::sector_steps::cleanEchoRows;
using orbelin_assess::sector_steps::largestRegion;
using orbelin_assess::sector_steps::Mask;
using orbelin_assess::sector_steps::rimDistance;
// Runs under another name: a test's own Run would hide it.
using Span = orbelin_assess::sector_steps::Run;

// 0/255 bytes to the search's words and back.
Mask packed(const cv::Mat& binary) {
    Mask m(binary.cols, binary.rows);
    for (int y = 0; y < binary.rows; ++y)
        for (int x = 0; x < binary.cols; ++x)
            if (binary.at<uint8_t>(y, x)) m.row(y)[x >> 6] |= uint64_t{1} << (x & 63);
    return m;
}

cv::Mat unpacked(const Mask& m) {
    cv::Mat out(m.height, m.width, CV_8UC1);
    for (int y = 0; y < m.height; ++y)
        for (int x = 0; x < m.width; ++x) out.at<uint8_t>(y, x) = m.at(x, y) ? 255 : 0;
    return out;
}

Mask regionMask(const std::vector<Span>& region, int width, int height) {
    Mask m(width, height);
    for (const Span& r : region)
        for (int x = r.first; x <= r.last; ++x) m.row(r.y)[x >> 6] |= uint64_t{1} << (x & 63);
    return m;
}

// OpenCV's closing then opening by the 5x5 square of the pixels above grey 8.
cv::Mat openCvClean(const cv::Mat& grey) {
    const cv::Mat square = cv::getStructuringElement(cv::MORPH_RECT, {5, 5});
    cv::Mat echo = grey > 8, closed, opened;
    cv::morphologyEx(echo, closed, cv::MORPH_CLOSE, square);
    cv::morphologyEx(closed, opened, cv::MORPH_OPEN, square);
    return opened;
}

// OpenCV's largest 8-connected component, of equals the one whose first
// pixel comes first in raster order, as runs in raster order.
std::vector<Span> openCvLargest(const cv::Mat& mask) {
    cv::Mat labels, stats, centroids;
    const int count = cv::connectedComponentsWithStats(mask, labels, stats, centroids, 8, CV_32S);
    const int pixels = mask.rows * mask.cols;
    std::vector<int> firstPixel(static_cast<std::size_t>(count), -1);
    for (int i = 0; i < pixels; ++i) {
        const int l = labels.at<int>(i / mask.cols, i % mask.cols);
        if (firstPixel[l] < 0) firstPixel[l] = i;
    }
    int best = 0;
    for (int l = 1; l < count; ++l) {
        const int area = stats.at<int>(l, cv::CC_STAT_AREA), bestArea = best ? stats.at<int>(best, cv::CC_STAT_AREA) : 0;
        if (area > bestArea || (area == bestArea && firstPixel[l] < firstPixel[best])) best = l;
    }
    std::vector<Span> runs;
    if (!best) return runs;
    for (int y = 0; y < mask.rows; ++y)
        for (int x = 0; x < mask.cols; ++x) {
            if (labels.at<int>(y, x) != best) continue;
            if (!runs.empty() && runs.back().y == y && runs.back().last == x - 1)
                runs.back().last = x;
            else
                runs.push_back({y, x, x, 0});
        }
    return runs;
}

// Grey pictures of blobs and specks: echo above grey 8, background at or below it.
cv::Mat randomPicture(cv::RNG& rng, cv::Size size) {
    cv::Mat grey(size, CV_8UC1);
    rng.fill(grey, cv::RNG::UNIFORM, 0, 9);
    const int blobs = rng.uniform(0, 6);
    for (int i = 0; i < blobs; ++i) {
        const cv::Point c(rng.uniform(0, size.width), rng.uniform(0, size.height));
        cv::ellipse(grey, c, cv::Size(rng.uniform(1, 12), rng.uniform(1, 12)), rng.uniform(0, 180), 0, 360,
                    rng.uniform(9, 256), cv::FILLED);
    }
    cv::Mat specks(size, CV_8UC1);
    rng.fill(specks, cv::RNG::UNIFORM, 0, 100);
    grey.setTo(200, specks < 8);
    grey.setTo(8, specks > 95);
    return grey;
}

// Every border case, and widths on either side of the 64 pixels of a word.
const cv::Size kSizes[] = {{1, 1}, {1, 9}, {9, 1}, {2, 3}, {4, 4}, {5, 5}, {6, 2}, {13, 7}, {31, 29}, {64, 48},
                           {63, 11}, {65, 6}, {127, 5}, {129, 17}};

TEST(SectorSteps, CleanUpIsOpenCvsClosingThenOpening) {
    cv::RNG rng(7);
    for (const cv::Size size : kSizes) {
        for (int trial = 0; trial < 40; ++trial) {
            const cv::Mat grey = randomPicture(rng, size);
            const cv::Mat want = openCvClean(grey);
            ASSERT_EQ(cv::countNonZero(unpacked(cleanEchoMask(grey)) != want), 0) << size << " trial " << trial;
            // Any stretch of rows alone: the same bits as those rows of the whole.
            const int first = rng.uniform(0, size.height), last = rng.uniform(first, size.height);
            ASSERT_EQ(cv::countNonZero(unpacked(cleanEchoRows(grey, first, last)) != want.rowRange(first, last + 1)), 0)
                << size << " rows " << first << " to " << last;
        }
    }
}

TEST(SectorSteps, RegionIsTheLargestConnectedComponent) {
    cv::RNG rng(11);
    for (const cv::Size size : kSizes) {
        for (int trial = 0; trial < 60; ++trial) {
            cv::Mat mask(size, CV_8UC1);
            rng.fill(mask, cv::RNG::UNIFORM, 0, 100);
            mask = mask < rng.uniform(20, 60);
            const std::vector<Span> region = largestRegion(packed(mask));
            const cv::Mat got = unpacked(regionMask(region, size.width, size.height));
            const cv::Mat want = unpacked(regionMask(openCvLargest(mask), size.width, size.height));
            ASSERT_EQ(cv::countNonZero(got != want), 0) << size << " trial " << trial;
            ASSERT_TRUE(std::is_sorted(region.begin(), region.end(), [](const Span& a, const Span& b) {
                return a.y != b.y ? a.y < b.y : a.first < b.first;
            }));
        }
    }
}

// The pixel ranked floor(0.999 (area - 1)) from the nearest, by std::hypot,
// to the bit: from apexes inside, above and beside the region, at whole and
// fractional places, with the region offset in the frame.
TEST(SectorSteps, RimIsTheRankedPixelsDistance) {
    cv::RNG rng(13);
    const orbelin_assess_test::Fan fans[] = {{{60, 0}, 30.0, 110}, {{40, -30}, 45.0, 140}, {{70, 10}, 80.0, 60}};
    for (const auto& f : fans) {
        const cv::Size size(128, 120);
        const cv::Mat fan = orbelin_assess_test::fanMask(f, size);
        const std::vector<Span> region = largestRegion(packed(fan));
        std::size_t area = 0;
        for (const Span& r : region) area += static_cast<std::size_t>(r.last - r.first + 1);
        ASSERT_GT(area, 2000u);
        for (int trial = 0; trial < 12; ++trial) {
            const cv::Rect bounds(rng.uniform(0, 50), rng.uniform(0, 50), size.width, size.height);
            const cv::Point2d apex = trial % 3 == 0 ? cv::Point2d(f.apex) + cv::Point2d(bounds.tl())
                                                     : cv::Point2d(rng.uniform(-40.0, 200.0), rng.uniform(-80.0, 60.0));
            std::vector<double> distances;
            for (const Span& r : region)
                for (int x = r.first; x <= r.last; ++x)
                    distances.push_back(std::hypot(x + bounds.x - apex.x, r.y + bounds.y - apex.y));
            std::sort(distances.begin(), distances.end());
            const auto rank = static_cast<std::size_t>(0.999 * static_cast<double>(area - 1));
            EXPECT_EQ(rimDistance(region, area, bounds, apex), distances[rank]) << apex << " " << bounds;
        }
    }
}

// An echo-like frame of random make: a fan of random place, opening and
// depth (or none), speckle with dark specks, blood pools, holes of 0, text
// and strokes across and beside it, in a frame of random (odd) size.
cv::Mat randomEchoFrame(cv::RNG& rng) {
    const cv::Size size(rng.uniform(1, 400), rng.uniform(1, 300));
    cv::Mat grey(size, CV_8UC1);
    rng.fill(grey, cv::RNG::UNIFORM, 0, 9);
    cv::Mat ringing(size, CV_8UC1);  // JPEG's, a few grey levels above the threshold
    rng.fill(ringing, cv::RNG::UNIFORM, 0, 100);
    grey.setTo(rng.uniform(9, 14), ringing < 2);
    if (rng.uniform(0, 8) > 0) {
        const orbelin_assess_test::Fan fan{{rng.uniform(-20, size.width + 20), rng.uniform(-60, 10)},
                                           rng.uniform(5.0, 60.0), rng.uniform(10, 2 * size.height + 20)};
        cv::Mat speckle(size, CV_8UC1);
        rng.fill(speckle, cv::RNG::UNIFORM, 0, 220);
        speckle.copyTo(grey, orbelin_assess_test::fanMask(fan, size));
    }
    for (int i = rng.uniform(0, 5); i > 0; --i)
        cv::ellipse(grey, cv::Point(rng.uniform(0, size.width), rng.uniform(0, size.height)),
                    cv::Size(rng.uniform(1, 20), rng.uniform(1, 14)), rng.uniform(0, 180), 0, 360,
                    rng.uniform(0, 3) ? 0 : rng.uniform(4, 12), cv::FILLED);
    for (int i = rng.uniform(0, 3); i > 0; --i)
        cv::putText(grey, "HR 72 15cm", cv::Point(rng.uniform(-40, size.width), rng.uniform(0, size.height + 10)),
                    cv::FONT_HERSHEY_SIMPLEX, rng.uniform(0.3, 0.9), 255, rng.uniform(1, 3));
    for (int i = rng.uniform(0, 3); i > 0; --i)
        cv::line(grey, cv::Point(rng.uniform(0, size.width), rng.uniform(0, size.height)),
                 cv::Point(rng.uniform(0, size.width), rng.uniform(0, size.height)), 200, rng.uniform(1, 4));
    return grey;
}

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The whole search against its steps composed of OpenCV's own (threshold,
// closing, opening, connected components) and the fit after them, to the
// bit, in the whole frame and in random bounds within it.
TEST(SectorSteps, SearchIsOpenCvsStepsComposed) {
    cv::RNG rng(17);
    int fans = 0;
    for (int trial = 0; trial < 1500; ++trial) {
        const cv::Mat grey = randomEchoFrame(rng);
        cv::Rect bounds(0, 0, grey.cols, grey.rows);
        if (trial % 3 == 0) {
            bounds.x = rng.uniform(0, grey.cols);
            bounds.y = rng.uniform(0, grey.rows);
            bounds.width = rng.uniform(1, grey.cols - bounds.x + 1);
            bounds.height = rng.uniform(1, grey.rows - bounds.y + 1);
        }
        const auto got = orbelin_assess::findSector(grey, bounds);
        const auto want = orbelin_assess::sector_steps::fanOfRegion(openCvLargest(openCvClean(grey(bounds))), bounds);
        ASSERT_EQ(got.has_value(), want.has_value()) << "trial " << trial << " " << grey.size() << " in " << bounds;
        if (!got) continue;
        ++fans;
        for (const auto& [a, b] : {std::pair{got->apex.x, want->apex.x}, {got->apex.y, want->apex.y},
                                   {got->leftEdge.x, want->leftEdge.x}, {got->leftEdge.y, want->leftEdge.y},
                                   {got->rightEdge.x, want->rightEdge.x}, {got->rightEdge.y, want->rightEdge.y},
                                   {got->radius, want->radius}})
            ASSERT_TRUE(sameBits(a, b)) << "trial " << trial << ": " << a << " against " << b;
    }
    // Enough of the frames hold a fan for the fits to have been compared.
    EXPECT_GT(fans, 150) << fans;
}

}  // namespace
