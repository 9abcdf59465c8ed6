#include "assess/outline_shift.h"

#include <algorithm>
#include <cmath>

namespace orbelin_assess {

namespace {

// The grid's step in pixels, at least one, and the farthest shift, a whole
// number of steps; in 64 bits, as a pixel a billionth of a centimetre gives
// steps of a hundred million pixels.
int64_t stepPixels(double millimetresPerPixel) {
    const double px = kShiftStepMm / millimetresPerPixel;
    return px >= 1.0 ? static_cast<int64_t>(px + 0.5) : 1;
}

int64_t reachPixels(double millimetresPerPixel) {
    const int64_t step = stepPixels(millimetresPerPixel);
    return step * static_cast<int64_t>(kShiftSearchMm / (static_cast<double>(step) * millimetresPerPixel));
}

// The mean of the outlines' signed contrasts moved by `shift`, and the least of them.
struct Fit {
    double mean, least;
};

std::optional<Fit> fitAt(const std::vector<FittedOutline>& outlines, cv::Point shift, const GreySums& sums) {
    double sum = 0.0, least = 0.0;
    for (std::size_t i = 0; i < outlines.size(); ++i) {
        const auto c = outlines[i].contrast->contrastAt(shift, sums);
        if (!c) return std::nullopt;
        const double signedContrast = outlines[i].sign * *c;
        sum += signedContrast;
        least = i == 0 ? signedContrast : std::min(least, signedContrast);
    }
    return Fit{sum / static_cast<double>(outlines.size()), least};
}

}  // namespace

std::optional<ShiftFit> bestShift(const std::vector<FittedOutline>& outlines, GreySums& sums,
                                  double millimetresPerPixel) {
    if (outlines.size() < kLeastShiftOutlines) return std::nullopt;
    const int64_t step64 = stepPixels(millimetresPerPixel), reach64 = reachPixels(millimetresPerPixel);
    // A reach past the pixel bound makes the rectangle searched past it too.
    if (reach64 > kMostShiftPixels) return std::nullopt;
    const int step = static_cast<int>(step64), reach = static_cast<int>(reach64);
    std::size_t runs = 0;
    cv::Rect reached = outlines.front().contrast->around();
    for (const FittedOutline& o : outlines) {
        runs += o.contrast->runs().size();
        reached |= o.contrast->around();
    }
    const int64_t width = int64_t{reached.width} + 2 * int64_t{reach};
    const int64_t height = int64_t{reached.height} + 2 * int64_t{reach};
    if (runs > kMostShiftRuns || width * height > kMostShiftPixels) return std::nullopt;
    sums.prepare(cv::Rect(reached.x - reach, reached.y - reach, static_cast<int>(width), static_cast<int>(height)));
    const auto given = fitAt(outlines, {0, 0}, sums);
    if (!given) return std::nullopt;
    ShiftFit fit{{0, 0}, given->mean, given->mean, given->least};
    // Every other point of the grid first, then the grid's points around
    // the best of them: the contrast changes over millimetres, as the
    // structures' edges pass, so the best lies next to a coarse point near it.
    const auto tryShift = [&](cv::Point shift) {
        if (const auto f = fitAt(outlines, shift, sums); f && f->mean > fit.best)
            fit = ShiftFit{shift, given->mean, f->mean, f->least};
    };
    for (int dy = -reach; dy <= reach; dy += 2 * step)
        for (int dx = -reach; dx <= reach; dx += 2 * step) tryShift({dx, dy});
    const cv::Point coarse = fit.shift;
    for (int dy = -step; dy <= step; dy += step)
        for (int dx = -step; dx <= step; dx += step)
            if (std::abs(coarse.x + dx) <= reach && std::abs(coarse.y + dy) <= reach)
                tryShift({coarse.x + dx, coarse.y + dy});
    return fit;
}

bool looksShifted(const ShiftFit& fit, double millimetresPerPixel) {
    const double mm = std::hypot(fit.shift.x, fit.shift.y) * millimetresPerPixel;
    return mm >= kLeastShiftMm && fit.bestLeast >= kLeastShiftContrast &&
           fit.given <= (1.0 - kLeastShiftGain) * fit.best;
}

}  // namespace orbelin_assess
