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
    const int step = stepPixels(millimetresPerPixel), reach = shiftReachPixels(millimetresPerPixel);
    for (int dy = -reach; dy <= reach; dy += step)
        for (int dx = -reach; dx <= reach; dx += step) {
            const auto f = fitAt(outlines, {dx, dy});
            if (f && f->mean > fit.best) fit = ShiftFit{{dx, dy}, given->mean, f->mean, f->least};
        }
    return fit;
}

bool looksShifted(const ShiftFit& fit, double millimetresPerPixel) {
    const double mm = std::hypot(fit.shift.x, fit.shift.y) * millimetresPerPixel;
    return mm >= kLeastShiftMm && fit.bestLeast >= kLeastShiftContrast &&
           fit.given <= (1.0 - kLeastShiftGain) * fit.best;
}

}  // namespace orbelin_assess
