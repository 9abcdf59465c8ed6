#include "gate/outputs/recording_gate.h"

#include "gate/common/physical_units.h"

#include <algorithm>
#include <cmath>

namespace orbelin_gate {

namespace {

// The middle value, or the mean of the two middle values of an even count.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t half = v.size() / 2;
    return v.size() % 2 ? v[half] : (v[half - 1] + v[half]) / 2.0;
}

}  // namespace

std::vector<PlacedGate> placedGates(const std::vector<FramePoint>& points) {
    std::vector<PlacedGate> placed;
    for (const FramePoint& p : points)
        if (p.outcome == Outcome::Placed && p.xMm && p.yMm) placed.push_back({p.number, *p.xMm, *p.yMm});
    return placed;
}

std::vector<PlacedGate> placedGates(const std::vector<FrameFinding>& findings) {
    std::vector<PlacedGate> placed;
    for (const FrameFinding& f : findings)
        if (f.placed)
            placed.push_back({f.frame, physicalMillimetres(f.x, f.pixelSpacingCm), physicalMillimetres(f.y, f.pixelSpacingCm)});
    return placed;
}

std::optional<RecordingGate> recordingGate(const std::vector<PlacedGate>& placed) {
    if (placed.empty()) return std::nullopt;
    std::vector<double> xs, ys;
    for (const PlacedGate& p : placed) {
        xs.push_back(p.xMm);
        ys.push_back(p.yMm);
    }
    const double mx = median(xs), my = median(ys);
    const PlacedGate* nearest = &placed.front();
    double nearestDistance = std::hypot(nearest->xMm - mx, nearest->yMm - my);
    for (const PlacedGate& p : placed) {
        const double d = std::hypot(p.xMm - mx, p.yMm - my);
        if (d < nearestDistance) {
            nearest = &p;
            nearestDistance = d;
        }
    }
    RecordingGate g;
    g.frame = nearest->frame;
    g.xMm = nearest->xMm;
    g.yMm = nearest->yMm;
    std::vector<double> distances;
    for (const PlacedGate& p : placed) {
        distances.push_back(std::hypot(p.xMm - g.xMm, p.yMm - g.yMm));
        g.frames.push_back(p.frame);
    }
    g.medianDistanceMm = median(distances);
    g.largestDistanceMm = *std::max_element(distances.begin(), distances.end());
    return g;
}

}  // namespace orbelin_gate
