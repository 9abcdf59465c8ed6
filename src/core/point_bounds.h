#pragma once
// The smallest upright box holding a point set, edges included: the least
// and greatest x and y, as cv::boundingRect finds them.
#include <opencv2/core/types.hpp>

#include <climits>
#include <vector>

namespace orbelin {

struct PointBounds {
    int left = INT_MAX, right = INT_MIN, top = INT_MAX, bottom = INT_MIN;
};

// Of a non-empty set; an empty one gives the inverted box above.
PointBounds boundsOf(const std::vector<cv::Point>& points);

}  // namespace orbelin
