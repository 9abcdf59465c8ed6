#pragma once
// Segment ends computed from slopes can lie arbitrarily far outside the frame
// (a steep line's far end), or be NaN. OpenCV's drawing costs time in
// proportion to how far a line reaches and fails outright near the int32
// limits, so ends are brought into a square around the frame first, keeping
// the line's geometry.
#include <opencv2/core/types.hpp>

#include <optional>
#include <utility>
#include <vector>

namespace orbelin {

using Segment = std::pair<cv::Point, cv::Point>;

// Half side of the square that drawn coordinates are kept in, for a frame of
// the given size: far beyond any realistic line end, far inside the int32 range.
double drawingBound(int width, int height);

// The segment from `from` to `to` as integer ends ready to draw: ends inside the
// square are truncated toward zero as they stand; a segment reaching outside it
// is clipped to it (in double precision) first. No segment when it misses the
// square or has an end that is not finite.
std::optional<Segment> drawableSegment(cv::Point2f from, cv::Point2f to, int width, int height);

// Whether every point lies inside the drawing square of the frame.
bool insideDrawingBound(const std::vector<cv::Point>& points, int width, int height);

}  // namespace orbelin
