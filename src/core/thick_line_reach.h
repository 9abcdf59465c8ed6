#pragma once
// Where two lines drawn as thick_line_raster.h draws them can both set a
// pixel, worked out from the segments alone: tracing a line through the whole
// frame just to find the small part another line reaches costs far more than
// the crossing itself.
#include <opencv2/core/types.hpp>

namespace orbelin {

// How far from the segment from `from` to `to` any pixel of its thick line
// drawn in `frame` can lie (at least this far never).
double thickLineDeviation(cv::Size frame, cv::Point from, cv::Point to);

// A rectangle of the frame holding every pixel that both lines set there (and
// maybe more); empty when no pixel can be set by both.
cv::Rect sharedLineReach(cv::Size frame, cv::Point aFrom, cv::Point aTo, cv::Point bFrom,
                         cv::Point bTo);

}  // namespace orbelin
