// The share of the outlined pixels outside the sector, which the
// outlines_outside_sector warning gives, counted pixel by pixel: thin
// outlines astride the fan's edges and rim, where a pixel a row miscounted
// moves the share by a quarter.
#include "assess/outline_image.h"
#include "assess/sector.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace orbelin_assess;

std::string outsideWarning(const cv::Mat& grey, const SectorFinding& sector, const std::vector<cv::Point>& outline) {
    SegmentRecord record{};
    record.label = 1;
    record.pointCount = static_cast<int32_t>(outline.size());
    const std::vector<SegmentRecord> records{record};
    std::vector<OutlinePoint> points;
    for (const cv::Point& p : outline) points.push_back({p.x, p.y});
    const orbelin::Structures s = orbelin::buildStructures(records, points.data());
    for (const Warning& w : outlineImageWarnings(grey, sector, s, 0.05, false))
        if (w.code == "outlines_outside_sector") return w.message;
    return "";
}

TEST(OutlineShare, OutsideTheSectorCountedPixelByPixel) {
    cv::RNG rng(29);
    const cv::Mat grey(200, 240, CV_8UC1, cv::Scalar(60));
    int warned = 0;
    for (int trial = 0; trial < 300; ++trial) {
        SectorFinding sector;
        sector.fan = Sector{{rng.uniform(90.0, 150.0), rng.uniform(-30.0, 5.0)},
                            {-rng.uniform(0.3, 0.7), 0.8}, {rng.uniform(0.3, 0.7), 0.8}, rng.uniform(120.0, 210.0)};
        if (trial % 4 == 0) sector.region = cv::Rect(rng.uniform(0, 60), rng.uniform(0, 60), 150, 130);
        // A thin quadrilateral somewhere across the frame.
        const cv::Point a(rng.uniform(2, 236), rng.uniform(2, 196));
        const int width = rng.uniform(2, 6), length = rng.uniform(10, 60);
        const std::vector<cv::Point> outline{a, {std::min(a.x + width, 238), a.y},
                                             {std::min(a.x + width + rng.uniform(-3, 4), 238), std::min(a.y + length, 198)},
                                             {std::max(a.x + rng.uniform(-3, 4), 1), std::min(a.y + length, 198)}};
        cv::Mat filled = cv::Mat::zeros(grey.size(), CV_8UC1);
        cv::drawContours(filled, std::vector<std::vector<cv::Point>>{outline}, 0, 255, cv::FILLED);
        long enclosed = 0, outside = 0;
        for (int y = 0; y < filled.rows; ++y)
            for (int x = 0; x < filled.cols; ++x) {
                if (!filled.at<uint8_t>(y, x)) continue;
                ++enclosed;
                const bool in = (!sector.region || sector.region->contains({x, y})) &&
                                insideSector(*sector.fan, cv::Point2d(x, y));
                outside += !in;
            }
        const double share = static_cast<double>(outside) / static_cast<double>(enclosed);
        const std::string message = outsideWarning(grey, sector, outline);
        if (share > 0.5) {
            char percent[16];
            std::snprintf(percent, sizeof percent, "%.0f %%", 100.0 * share);
            EXPECT_EQ(message.rfind(percent, 0), 0u) << "trial " << trial << ": " << message << " for " << share;
            ++warned;
        } else {
            EXPECT_EQ(message, "") << "trial " << trial << " share " << share;
        }
    }
    EXPECT_GT(warned, 30);
}

}  // namespace
