#pragma once
#include <opencv2/core/mat.hpp>

#include <vector>

namespace orbelin {

// Where the segment from `from` to `to` crosses a closed outline: the centre of
// the upper of exactly two crossing regions, as drawn on frame-sized clones of
// the CV_8UC1 `mask` (which is never written); (0, 0) for any other number of
// regions, and for an outline reaching too far outside the frame to be drawn.
// An empty outline raises cv::Exception, as drawing it does.
void outlineCrossing(cv::Mat mask, const cv::Point& from, const cv::Point& to,
                     std::vector<cv::Point> outline, cv::Point& result);

}  // namespace orbelin
