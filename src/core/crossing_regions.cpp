#include "core/crossing_regions.h"

#include "core/serial_imgproc.h"

#include <opencv2/core.hpp>

#include <algorithm>
#include <cstdint>

namespace orbelin {

namespace {

// Only the sum of two drawn pixels (200) passes this level.
constexpr int kBothLayers = 199;

// The smallest rectangle holding every pixel whose saturated layer sum passes
// kBothLayers; empty when there is none. Lines are thin, so this is a small
// part of the frame, and only it needs adding and following.
cv::Rect coveredByBoth(const cv::Mat& layerA, const cv::Mat& layerB) {
    int left = layerA.cols, right = -1, top = layerA.rows, bottom = -1;
    for (int y = 0; y < layerA.rows; ++y) {
        const uint8_t* a = layerA.ptr<uint8_t>(y);
        const uint8_t* b = layerB.ptr<uint8_t>(y);
        const auto both = [a, b](int x) { return a[x] + b[x] > kBothLayers; };
        int first = 0;
        while (first < layerA.cols && !both(first)) ++first;
        if (first == layerA.cols) continue;
        int last = layerA.cols - 1;
        while (!both(last)) --last;
        left = std::min(left, first);
        right = std::max(right, last);
        top = std::min(top, y);
        bottom = y;
    }
    if (bottom < 0) return cv::Rect();
    return cv::Rect(left, top, right - left + 1, bottom - top + 1);
}

}  // namespace

std::vector<cv::Point> crossingRegionCentres(const cv::Mat& layerA, const cv::Mat& layerB) {
    CV_Assert(layerA.type() == CV_8UC1 && layerB.type() == CV_8UC1 && layerA.size() == layerB.size());
    std::vector<cv::Point> centres;
    const cv::Rect box = coveredByBoth(layerA, layerB);
    if (box.empty()) return centres;
    // Everything outside the box stays below the level, so the regions, their
    // contours and their order are those of the whole frame, only shifted.
    cv::Mat sum;
    cv::add(layerA(box), layerB(box), sum, cv::noArray(), -1);
    for (const std::vector<cv::Point>& contour : traceContours(sum, kBothLayers, box.tl())) {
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
