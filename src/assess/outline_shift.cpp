#include "assess/outline_shift.h"

#include <algorithm>
#include <cmath>

namespace orbelin_assess {

namespace {

// The grid's step in pixels, at least one.
int stepPixels(double millimetresPerPixel) {
    const double px = kShiftStepMm / millimetresPerPixel;
    return px >= 1.0 ? static_cast<int>(px + 0.5) : 1;
}

// The mean of the outlines' signed contrasts moved by `shift`, and the least of them.
struct Fit {
    double mean, least;
};

std::optional<Fit> fitAt(const std::vector<FittedOutline>& outlines, cv::Point shift) {
    double sum = 0.0, least = 0.0;
    for (std::size_t i = 0; i < outlines.size(); ++i) {
        const auto c = outlines[i].contrast->contrastAt(shift);
        if (!c) return std::nullopt;
        const double signedContrast = outlines[i].sign * *c;
        sum += signedContrast;
        least = i == 0 ? signedContrast : std::min(least, signedContrast);
    }
    return Fit{sum / static_cast<double>(outlines.size()), least};
}

}  // namespace

int shiftReachPixels(double millimetresPerPixel) {
    const int step = stepPixels(millimetresPerPixel);
    return step * static_cast<int>(kShiftSearchMm / (step * millimetresPerPixel));
}

std::optional<ShiftFit> bestShift(const std::vector<FittedOutline>& outlines, double millimetresPerPixel) {
    if (outlines.size() < kLeastShiftOutlines) return std::nullopt;
    std::size_t rows = 0;
    for (const FittedOutline& o : outlines) rows += o.contrast->rowsRead();
    if (rows > kMostShiftRows) return std::nullopt;
    const auto given = fitAt(outlines, {0, 0});
    if (!given) return std::nullopt;
    ShiftFit fit{{0, 0}, given->mean, given->mean, given->least};
    // Every other point of the grid first, then the grid's points around
    // the best of them: the contrast changes over millimetres, as the
    // structures' edges pass, so the best lies next to a coarse point near it.
    const int step = stepPixels(millimetresPerPixel), reach = shiftReachPixels(millimetresPerPixel);
    const auto tryShift = [&](cv::Point shift) {
        if (const auto f = fitAt(outlines, shift); f && f->mean > fit.best)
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
