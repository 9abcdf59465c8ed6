#pragma once
// The steps of the fan search (assess/sector.h) that a test holds to the
// plain operations they stand for: the clean-up to OpenCV's morphology, the
// region to its connected components, the rim to every pixel's distance.
#include <opencv2/core/mat.hpp>
#include <opencv2/core/types.hpp>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace orbelin_assess::sector_steps {

// A binary picture, one byte a pixel (0 or 1), row after row.
using Mask = std::vector<uint8_t>;

// The echo data of a grey picture (above grey 8), cleaned: a closing
// (dilation, then erosion) and an opening (erosion, then dilation) by the
// 5x5 square, pixels beyond the picture left out of every window.
Mask cleanEchoMask(const cv::Mat& grey);

// A row's stretch of set pixels, first to last, and its region while
// regions are joined.
struct Run {
    int y, first, last;
    std::size_t parent;
};

// The runs of the largest 8-connected region of `m` (the first in raster
// order among equals), in raster order.
std::vector<Run> largestRegion(const Mask& m, int width, int height);

// The distance from `apex` that all but 0.1 % of the region's `area` pixels
// reach: the pixel ranked floor(0.999 (area - 1)) from the nearest, by its
// std::hypot distance. The runs' pixels lie at `bounds`' offset in the frame.
double rimDistance(const std::vector<Run>& region, std::size_t area, const cv::Rect& bounds, cv::Point2d apex);

}  // namespace orbelin_assess::sector_steps
