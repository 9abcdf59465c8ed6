#pragma once
// The positions method B builds from its crossings, n = 0.8 / pixelSpacing
// pixels from a reference point along a perpendicular. None when no pixel
// position can be formed.
#include <opencv2/core/types.hpp>

#include <optional>

namespace orbelin {

// On the perpendicular bisector of the segment from the septum–wall crossing
// `q` to the leaflet–wall crossing `i`.
std::optional<cv::Point> leafletRoutePosition(cv::Point q, cv::Point i, float pixelSpacing);

// On the perpendicular through `r` to the wall line of slope kA, n pixels from
// `r` toward smaller x.
std::optional<cv::Point> wallRoutePosition(cv::Point r, float kA, float pixelSpacing);

}  // namespace orbelin
