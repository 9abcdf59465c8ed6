#include "core/crossing_regions.h"

#include "core/contour_tracing.h"
#include "core/zeroed_bytes.h"

#include <opencv2/core.hpp>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace orbelin {

namespace {

// Only the sum of two drawn pixels (200) passes this level.
constexpr int kBothLayers = 199;
// Pixels of a box of crossings whose layer sum is held on the stack.
constexpr size_t kSumOnStack = 1024;

bool passes(const uint8_t* a, const uint8_t* b, int x) { return a[x] + b[x] > kBothLayers; }

// First column at or after `x` whose layer sum passes, or `cols`. A pair that
// passes holds a value of 100 or more, with bit 6 or 7 set, so words of eight
// pixels without either bit are skipped whole.
int firstPassing(const uint8_t* a, const uint8_t* b, int x, int cols) {
    constexpr uint64_t kHighBits = 0xC0C0C0C0C0C0C0C0ull;
    constexpr int kWord = 8;
    while (x + kWord <= cols) {
        uint64_t wa, wb;
        std::memcpy(&wa, a + x, kWord);
        std::memcpy(&wb, b + x, kWord);
        if (((wa | wb) & kHighBits) != 0) break;
        x += kWord;
    }
    while (x < cols && !passes(a, b, x)) ++x;
    return x;
}

// The smallest rectangle holding every pixel whose saturated layer sum passes
// kBothLayers; empty when there is none. Lines are thin, so this is a small
// part of the frame, and only it needs adding and following.
cv::Rect coveredByBoth(const cv::Mat& layerA, const cv::Mat& layerB) {
    const int cols = layerA.cols;
    int left = cols, right = -1, top = layerA.rows, bottom = -1;
    for (int y = 0; y < layerA.rows; ++y) {
        const uint8_t* a = layerA.ptr<uint8_t>(y);
        const uint8_t* b = layerB.ptr<uint8_t>(y);
        int x = firstPassing(a, b, 0, cols);
        if (x == cols) continue;
        left = std::min(left, x);
        top = std::min(top, y);
        bottom = y;
        int last = x;
        while ((x = firstPassing(a, b, x + 1, cols)) < cols) last = x;
        right = std::max(right, last);
    }
    if (bottom < 0) return cv::Rect();
    return cv::Rect(left, top, right - left + 1, bottom - top + 1);
}

}  // namespace

std::vector<cv::Point> crossingRegionCentres(const cv::Mat& layerA, const cv::Mat& layerB,
                                             cv::Point origin) {
    CV_Assert(layerA.type() == CV_8UC1 && layerB.type() == CV_8UC1 && layerA.size() == layerB.size());
    std::vector<cv::Point> centres;
    const cv::Rect box = coveredByBoth(layerA, layerB);
    if (box.empty()) return centres;
    // Everything outside the box stays below the level, so the regions, their
    // contours and their order are those of the whole frame, only shifted.
    // The saturated sum, as cv::add gives it, over a box of a few pixels: a
    // plain loop costs far less than the call, and a box that small is held
    // on the stack.
    ZeroedBytes<kSumOnStack> bytes(static_cast<size_t>(box.area()));
    cv::Mat sum(box.size(), CV_8UC1, bytes.data());
    for (int y = 0; y < box.height; ++y) {
        const uint8_t* a = layerA.ptr<uint8_t>(box.y + y) + box.x;
        const uint8_t* b = layerB.ptr<uint8_t>(box.y + y) + box.x;
        uint8_t* s = sum.ptr<uint8_t>(y);
        for (int x = 0; x < box.width; ++x) s[x] = static_cast<uint8_t>(std::min(a[x] + b[x], UINT8_MAX));
    }
    for (const std::vector<cv::Point>& contour : traceContours(sum, kBothLayers, origin + box.tl())) {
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
