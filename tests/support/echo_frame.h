#pragma once
// Frames that look like echocardiography: a dark speckled background, bright
// tissue walls and dark blood pools, drawn under the structures' outlines.
#include "support/call.h"

namespace orbelin_test {

// Draws `structures` into a speckled frame of the given size: the outflow
// tract as a dark pool inside a bright rim, every other structure as bright
// tissue.
cv::Mat echoFrame(cv::Size size, const std::vector<Structure>& structures, int channels = 3,
                  uint64_t seed = 1);

// Every boundary pixel of the polygon through `corners`, as a segmentation
// model's contour lists them.
std::vector<cv::Point> denseOutline(const std::vector<cv::Point>& corners);

}  // namespace orbelin_test
