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

// The outer contour of the mask's largest eight-connected region, every
// pixel of it; the mask must have a set pixel.
std::vector<cv::Point> largestRegionOutline(const cv::Mat& mask);

// One record per mask in ascending label order, each the outer contour of
// its mask's largest eight-connected region, every pixel of it. The pixel
// size is left to the caller.
FrameStructures structuresFromMasks(std::vector<LabelledMask> masks);

}  // namespace orbelin_gate
