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
#include <vector>

namespace {

using orbelin_assess::sector_steps::cleanEchoMask;
using orbelin_assess::sector_steps::largestRegion;
using orbelin_assess::sector_steps::Mask;
using orbelin_assess::sector_steps::rimDistance;
// Runs under another name: a test's own Run would hide it.
using Span = orbelin_assess::sector_steps::Run;

cv::Mat maskMat(const Mask& m, int width, int height) {
    return cv::Mat(height, width, CV_8UC1, const_cast<uint8_t*>(m.data())).clone();
}

Mask regionMask(const std::vector<Span>& region, int width, int height) {
    Mask m(static_cast<std::size_t>(width) * height, 0);
    for (const Span& r : region)
        for (int x = r.first; x <= r.last; ++x) m[static_cast<std::size_t>(r.y) * width + x] = 1;
    return m;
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

const cv::Size kSizes[] = {{1, 1}, {1, 9}, {9, 1}, {2, 3}, {4, 4}, {5, 5}, {6, 2}, {13, 7}, {31, 29}, {64, 48}};

TEST(SectorSteps, CleanUpIsOpenCvsClosingThenOpening) {
    cv::RNG rng(7);
    const cv::Mat square = cv::getStructuringElement(cv::MORPH_RECT, {5, 5});
    for (const cv::Size size : kSizes) {
        for (int trial = 0; trial < 40; ++trial) {
            const cv::Mat grey = randomPicture(rng, size);
            cv::Mat want = grey > 8, closed;
            cv::morphologyEx(want, closed, cv::MORPH_CLOSE, square);
            cv::morphologyEx(closed, want, cv::MORPH_OPEN, square);
            const cv::Mat got = maskMat(cleanEchoMask(grey), size.width, size.height) * 255;
            ASSERT_EQ(cv::countNonZero(got != want), 0) << size << " trial " << trial;
        }
    }
}

// The largest 8-connected component, of equals the one whose first pixel
// comes first in raster order.
TEST(SectorSteps, RegionIsTheLargestConnectedComponent) {
    cv::RNG rng(11);
    for (const cv::Size size : kSizes) {
        for (int trial = 0; trial < 60; ++trial) {
            cv::Mat mask(size, CV_8UC1);
            rng.fill(mask, cv::RNG::UNIFORM, 0, 100);
            mask = mask < rng.uniform(20, 60);
            cv::Mat labels, stats, centroids;
            const int count = cv::connectedComponentsWithStats(mask, labels, stats, centroids, 8, CV_32S);
            std::vector<int> firstPixel(static_cast<std::size_t>(count), -1);
            for (int i = 0; i < size.area(); ++i) {
                const int l = labels.at<int>(i / size.width, i % size.width);
                if (firstPixel[l] < 0) firstPixel[l] = i;
            }
            int best = 0;
            for (int l = 1; l < count; ++l) {
                const int area = stats.at<int>(l, cv::CC_STAT_AREA), bestArea = best ? stats.at<int>(best, cv::CC_STAT_AREA) : 0;
                if (area > bestArea || (area == bestArea && firstPixel[l] < firstPixel[best])) best = l;
            }
            Mask m(static_cast<std::size_t>(size.area()));
            for (int i = 0; i < size.area(); ++i) m[i] = mask.at<uint8_t>(i / size.width, i % size.width) != 0;
            const std::vector<Span> region = largestRegion(m, size.width, size.height);
            const cv::Mat got = maskMat(regionMask(region, size.width, size.height), size.width, size.height);
            const cv::Mat want = best ? labels == best : cv::Mat::zeros(size, CV_8UC1);
            ASSERT_EQ(cv::countNonZero((got != 0) != (want != 0)), 0) << size << " trial " << trial;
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
        Mask m(static_cast<std::size_t>(size.area()));
        for (int i = 0; i < size.area(); ++i) m[i] = fan.at<uint8_t>(i / size.width, i % size.width) != 0;
        const std::vector<Span> region = largestRegion(m, size.width, size.height);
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

}  // namespace
