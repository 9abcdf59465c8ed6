#pragma once
// Where two straight segments cross inside a frame, found by drawing them as
// OpenCV draws lines, not by solving their equations: both placement methods
// take their crossings from here.
#include <opencv2/core/types.hpp>

namespace orbelin {

// The mean of the outline of the one region both segments cover in a frame of
// `frame`'s size. `result` is left as it is unless there is exactly one such
// region, and for ends beyond the drawing bound.
void segmentCrossing(cv::Size frame, const cv::Point& aFrom, const cv::Point& aTo,
                     const cv::Point& bFrom, const cv::Point& bTo, cv::Point& result);

// segmentCrossing of two segments given by real-valued ends, which may lie far
// outside the frame or not be finite; (0, 0) when they do not cross.
cv::Point crossingOf(cv::Size frame, cv::Point2f aFrom, cv::Point2f aTo, cv::Point2f bFrom,
                     cv::Point2f bTo);

}  // namespace orbelin
