#include "placement_b/gate_positions.h"

#include "core/truncation.h"
#include "entry/gate_locator.h"

#include <cmath>
#include <cstdint>

namespace orbelin {

std::optional<cv::Point> leafletRoutePosition(cv::Point q, cv::Point i, float pixelSpacing) {
    // Sums and differences of two int32 coordinates fit in 64 bits; halves of
    // the sums fit back in 32.
    const int64_t dy = static_cast<int64_t>(i.y) - q.y;
    const int64_t dx = static_cast<int64_t>(i.x) - q.x;
    const auto mx = static_cast<int32_t>((static_cast<int64_t>(i.x) + q.x) / 2);
    const auto my = static_cast<int32_t>((static_cast<int64_t>(i.y) + q.y) / 2);
    // The bisector is horizontal and a step along it has no x extent.
    if (dx == 0) return cv::Point(mx, my);
    // The bisector's slope comes from an integer quotient of the differences;
    // with a quotient of 0 it is vertical and has no row to offer.
    const int64_t quotient = dy / dx;
    if (quotient == 0) return std::nullopt;
    const auto n = gateDistancePixels(pixelSpacing);
    if (!n) return std::nullopt;
    const auto k = static_cast<float>(quotient);
    const float kP = -1.0f / k;
    const float bP = static_cast<float>(my) - static_cast<float>(mx) * kP;
    const float s = std::sin(std::atan(kP));
    const auto x = truncateToInt32(static_cast<float>(mx) - static_cast<float>(*n) * s);
    if (!x) return std::nullopt;
    const auto y = truncateToInt32(bP - (1.0f / k) * static_cast<float>(*x));
    if (!y) return std::nullopt;
    return cv::Point(*x, *y);
}

std::optional<cv::Point> wallRoutePosition(cv::Point r, float kA, float pixelSpacing) {
    const float kR = -1.0f / kA;
    const float bR = static_cast<float>(r.y) - static_cast<float>(r.x) * kR;
    const auto n = gateDistancePixels(pixelSpacing);
    if (!n) return std::nullopt;
    const double nd = *n;
    const double kRd = kR;
    const double d = std::sqrt(nd * nd / (kRd * kRd + 1.0));
    const auto x = truncateToInt32(static_cast<double>(r.x) - d);
    if (!x) return std::nullopt;
    const auto y = truncateToInt32(bR - (1.0f / kA) * static_cast<float>(*x));
    if (!y) return std::nullopt;
    return cv::Point(*x, *y);
}

}  // namespace orbelin
