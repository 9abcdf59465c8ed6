#include "placement_a/wall_line_position.h"

#include "core/truncation.h"
#include "entry/gate_locator.h"

#include <cmath>

namespace orbelin {

std::optional<cv::Point> wallLinePosition(float k, float b, cv::Point2f wallCentre,
                                          float pixelSpacing) {
    const auto n = gateDistancePixels(pixelSpacing);
    const auto m = truncateToInt32(b - wallCentre.y);
    if (!n || !m) return std::nullopt;
    const double kd = k;
    const double bigK = kd * kd + 1.0;
    const double q1Base = static_cast<double>(*n) * static_cast<double>(*n) -
                          static_cast<double>(wallCentre.x) - static_cast<double>(*m);
    const double q1 = q1Base * q1Base;
    const float q2Base = static_cast<float>(*m) * k - wallCentre.x;
    const double q2 = static_cast<double>(q2Base) * static_cast<double>(q2Base);
    const auto d = static_cast<float>(bigK * q1 + q2);
    const float s = std::sqrt(d);
    const auto x = truncateToInt32(static_cast<double>(s - 2.0f) / bigK);
    if (!x) return std::nullopt;
    const auto y = truncateToInt32(static_cast<float>(*x) * k + b);
    if (!y) return std::nullopt;
    return cv::Point(*x, *y);
}

}  // namespace orbelin
