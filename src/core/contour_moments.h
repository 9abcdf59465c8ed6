#pragma once
// The area moments of a closed contour up to the first order, exactly as
// cv::moments gives them for a point set: the same sums over the contour's
// segments in the same order, in double precision, without the higher orders
// a centroid does not use.
#include <opencv2/core/types.hpp>

#include <vector>

namespace orbelin {

struct FirstMoments {
    double m00 = 0.0, m10 = 0.0, m01 = 0.0;
};

// All 0 when the contour is empty or its signed doubled area is within
// FLT_EPSILON of 0, as cv::moments leaves them.
FirstMoments firstMomentsOf(const std::vector<cv::Point>& contour);

}  // namespace orbelin
