#pragma once
// The frame's call made again with each structure's outline changed by one
// pixel, to tell how far a slip of the segmentation moves the gate.
#include "gate/common/call_answer.h"
#include "gate/common/frame_structures.h"
#include "gate/common/options.h"
#include "gate/common/outline_sensitivity.h"

#include <opencv2/core/mat.hpp>

namespace orbelin_gate {

// One structure's outline with one change. Grown and shrunk: the outline
// filled (its own pixels included), dilated or eroded by a 3x3 square (one
// pixel in each of the eight directions), and traced again as a label map's
// outlines are (the outer contour of the largest eight-connected region);
// empty when shrinking leaves nothing. Shifted: every point moved by one
// pixel. Both are kept within the frame.
std::vector<OutlinePoint> changedOutline(const std::vector<OutlinePoint>& outline, OutlineChange change,
                                         cv::Size frame);

// `placed` is the frame's own call, which must have been served and placed a gate; every
// structure gets every change, one call each through the exported function.
OutlineSensitivity outlineSensitivity(const cv::Mat& frame, const FrameStructures& structures,
                                      const GateResult& placed, const CheckSettings& settings);

}  // namespace orbelin_gate
