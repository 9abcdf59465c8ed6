#pragma once
// A label map split into structures at a cost that does not grow with the
// number of values in it: one pass over the map joins each value's
// eight-connected regions, a second counts them, and each value's outline
// is then followed along its border alone. Splitting a map value by value
// (a mask, its regions and its contours for each value) costs a frame-sized
// pass per value, and a stranger's map of 255 values spread over 64 Mi
// pixels held the tool for minutes.
#include "gate/common/frame_structures.h"

#include <opencv2/core/mat.hpp>

#include <cstdint>

namespace orbelin_gate {

// One record per non-zero value of the 8-bit map, in ascending value order:
// the outer contour of the value's largest eight-connected region, every
// pixel of it, as appendOutline (mask_outlines.h) traces that value's mask.
// Regions of equal size are told apart as OpenCV's labelling does (the
// first to begin in the order of its 2x2 blocks). Holds 4 bytes a pixel;
// the map holds fewer than kMostLabelPixels pixels (each is numbered in 32 bits).
constexpr uint64_t kMostLabelPixels = 0x7fffffff;
FrameStructures structuresOfLabels(const cv::Mat& labelMap);

}  // namespace orbelin_gate
