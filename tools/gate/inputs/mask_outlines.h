#pragma once
// Structures traced from masks, one mask per label: the way a label map's
// labels and a segmentation's segments both become outline records.
#include "gate/inputs/structures_input.h"

#include <opencv2/core/mat.hpp>

#include <vector>

namespace orbelin_gate {

struct LabelledMask {
    int label = 0;
    cv::Mat mask;  // 8-bit, non-zero inside; never empty of set pixels
};

// One record per mask in ascending label order, each the outer contour of
// its mask's largest eight-connected region, every pixel of it. The pixel
// size is left to the caller.
FrameStructures structuresFromMasks(std::vector<LabelledMask> masks);

// The same record for one label, appended to `out`, from a mask that is a
// piece of the frame whose top-left corner is `offset`. The piece must hold
// the label's every pixel and a row and column of background around them
// (unless the frame ends there), and start at even coordinates, so that the
// regions are found and ordered as over the whole frame.
void appendOutline(FrameStructures& out, int label, const cv::Mat& mask, cv::Point offset);

}  // namespace orbelin_gate
