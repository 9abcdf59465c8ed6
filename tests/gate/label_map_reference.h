#pragma once
// The literal way of splitting a label map into structures, that the one
// pass (label_regions.h) must agree with: for each value its mask, and
// the mask traced as any mask is (appendOutline: its regions labelled by
// OpenCV, the largest one's contour).
#include "gate/inputs/mask_outlines.h"

#include <opencv2/core.hpp>

namespace orbelin_gate {

inline FrameStructures valueByValue(const cv::Mat& map) {
    FrameStructures out;
    for (int v = 1; v < 256; ++v) {
        const cv::Mat mask = map == v;
        if (cv::countNonZero(mask)) appendOutline(out, v, mask, {0, 0});
    }
    return out;
}

}  // namespace orbelin_gate
