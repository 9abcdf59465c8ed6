#pragma once
// Whether the outlines would follow the frame better moved: outlines drawn
// on one frame and handed over with another, or a label map offset against
// its image, keep their shapes and land beside the structures they outline.
// Tissue outlined a few millimetres off still encloses some tissue and its
// grey values may still stand out from around it, so the contrast where the
// outlines lie tells little; the contrast they would have moved tells more:
// the outlines fit the frame best, by far, somewhere else.
#include "assess/outline_contrast.h"

#include <opencv2/core/types.hpp>

#include <optional>
#include <vector>

namespace orbelin_assess {

// The shifts tried: up to kShiftSearchMm in x and in y, on a grid of
// kShiftStepMm (at least a pixel), beyond the 2 cm a misregistration would
// move the outlines by.
constexpr double kShiftSearchMm = 25.0;
constexpr double kShiftStepMm = 1.0;
// The outlines look shifted when they fit best at least kLeastShiftMm away,
// more than a segmentation's own boundary errs, each of them with a
// contrast there of at least kLeastShiftContrast grey levels the right way
// (every outline on its structure, not a mean raised by one on a bright
// wall), and their mean contrast there exceeds the one where they lie by
// at least kLeastShiftGain of it.
constexpr double kLeastShiftMm = 3.0;
constexpr double kLeastShiftContrast = 10.0;
constexpr double kLeastShiftGain = 0.2;
// The row runs of the outlines searched, all together (a shift reads the
// columns of their ends, at most two a run), and the pixels its running
// sums cover (8 bytes each): beyond them the outlines are too big, or the
// pixels too small, for the search's time and memory (about 0.1 ms and
// 0.75 MB for three outlines of an 800x600 frame, bench_assess).
constexpr std::size_t kMostShiftRuns = 8192;
constexpr int64_t kMostShiftPixels = int64_t{1} << 22;

// An outline to fit and the way its contrast should go: +1 brighter than
// around it (tissue), -1 darker (blood).
struct FittedOutline {
    const OutlineContrast* contrast;
    int sign;
};

struct ShiftFit {
    cv::Point shift;  // pixels, where the outlines fit best
    double given;     // the mean signed contrast where they lie
    double best;      // and moved by `shift`
    double bestLeast;  // the least outline's signed contrast there
};

// Outlines fitted together: one alone fits any pool of blood, or any band
// of wall along itself, about as well as its own.
constexpr std::size_t kLeastShiftOutlines = 2;

// The mean of the outlines' signed contrasts at every shift of the grid,
// and the best of them (the given place when none is better), with `sums`
// prepared for the search. None when an outline has no contrast where it
// lies, or there are fewer than kLeastShiftOutlines, or more than
// kMostShiftRuns runs or kMostShiftPixels pixels to read.
std::optional<ShiftFit> bestShift(const std::vector<FittedOutline>& outlines, GreySums& sums,
                                  double millimetresPerPixel);

// Whether `fit` says the outlines are shifted, at `millimetresPerPixel`.
bool looksShifted(const ShiftFit& fit, double millimetresPerPixel);

}  // namespace orbelin_assess
