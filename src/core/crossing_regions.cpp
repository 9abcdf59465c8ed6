#include "core/crossing_regions.h"

#include "core/serial_imgproc.h"

#include <opencv2/core.hpp>

#include <cstdint>

namespace orbelin {

std::vector<cv::Point> crossingRegionCentres(const cv::Mat& layerA, const cv::Mat& layerB) {
    // Only the sum of two drawn pixels (200) passes this level.
    constexpr int kBothLayers = 199;
    cv::Mat sum;
    cv::add(layerA, layerB, sum, cv::noArray(), -1);
    std::vector<cv::Point> centres;
    for (const std::vector<cv::Point>& contour : contoursAbove(sum, kBothLayers)) {
        // Coordinates are inside the frame, so 64-bit sums cannot overflow and
        // give the 32-bit sums' value whenever those would not overflow.
        int64_t sx = 0, sy = 0;
        for (const cv::Point& p : contour) {
            sx += p.x;
            sy += p.y;
        }
        const auto count = static_cast<int64_t>(contour.size());
        centres.emplace_back(static_cast<int>(sx / count), static_cast<int>(sy / count));
    }
    return centres;
}

}  // namespace orbelin
