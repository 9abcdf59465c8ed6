#pragma once
// The steps of the fan search (assess/sector.h) that a test holds to the
// plain operations they stand for: the clean-up to OpenCV's morphology, the
// region to its connected components, the rim to every pixel's distance, and
// the whole search to their composition.
#include "assess/sector.h"

#include <opencv2/core/mat.hpp>
#include <opencv2/core/types.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace orbelin_assess::sector_steps {

// A binary picture, 64 pixels a word: pixel x of row y is bit x % 64 of
// word y * stride + x / 64. The bits beyond the width are 0.
struct Mask {
    int width = 0, height = 0;
    std::size_t stride = 0;  // words a row
    std::vector<uint64_t> words;

    Mask() = default;
    Mask(int w, int h);
    uint64_t* row(int y) { return words.data() + static_cast<std::size_t>(y) * stride; }
    const uint64_t* row(int y) const { return words.data() + static_cast<std::size_t>(y) * stride; }
    bool at(int x, int y) const { return (row(y)[x >> 6] >> (x & 63)) & 1u; }
};

// Half the side of the square that first closes the speckle's dark specks
// and then opens away strokes thinner than it: burnt-in text, scale ticks,
// an ECG trace.
constexpr int kCleanupRadius = 2;
// How many rows from a row of the cleaned picture its bits are taken from:
// four passes by the square.
constexpr int kCleanupReach = 4 * kCleanupRadius;

// The echo data of a grey picture (above grey 8), cleaned: a closing
// (dilation, then erosion) and an opening (erosion, then dilation) by the
// 5x5 square, pixels beyond the picture left out of every window.
Mask cleanEchoMask(const cv::Mat& grey);

// Rows `first` to `last` (within the picture) of cleanEchoMask(grey), the
// same bits, from the picture's rows within reach of them alone.
Mask cleanEchoRows(const cv::Mat& grey, int first, int last);

// A row's stretch of set pixels, first to last, and its region while
// regions are joined.
struct Run {
    int y, first, last;
    std::size_t parent;
};

// The runs of row `y` of `m`, in order (parents unset).
void runsOfRow(const Mask& m, int y, std::vector<Run>& out);

// The runs of the largest 8-connected region of `m` (the first in raster
// order among equals), in raster order.
std::vector<Run> largestRegion(const Mask& m);

// The distance from `apex` that all but 0.1 % of the region's `area` pixels
// reach: the pixel ranked floor(0.999 (area - 1)) from the nearest, by its
// std::hypot distance. The runs' pixels lie at `bounds`' offset in the frame.
double rimDistance(const std::vector<Run>& region, std::size_t area, const cv::Rect& bounds, cv::Point2d apex);

// The fan whose echo data is `region` (runs of a picture of bounds' size,
// at bounds' offset in the frame), if it is one: findSector after its region.
std::optional<Sector> fanOfRegion(const std::vector<Run>& region, const cv::Rect& bounds);

}  // namespace orbelin_assess::sector_steps
