/*
 * Turns a finding's gate pixel and beam origin into points and segments in continuous image
 * coordinates. Both pixel positions get the same half-pixel shift, so the direction between them
 * is unaffected. Lengths in millimetres are converted with the frame's own pixel spacing and then
 * laid along that direction, which has unit length.
 */
#include "gate/outputs/gate_geometry.h"

#include "gate/common/physical_units.h"

#include <cmath>

namespace orbelin_gate {

namespace {

constexpr double kPixelCentre = 0.5;

PixelPoint centreOf(double x, double y) { return {x + kPixelCentre, y + kPixelCentre}; }

// The unit vector from the beam's origin to the gate, when there is one.
std::optional<PixelPoint> beamDirection(const FrameFinding& f) {
    if (!f.beamOrigin) return std::nullopt;
    const PixelPoint g = gateCentre(f), o = centreOf(f.beamOrigin->x, f.beamOrigin->y);
    const double dx = g.x - o.x, dy = g.y - o.y;
    const double length = std::sqrt(dx * dx + dy * dy);
    // Written as a negation so that a NaN length is refused along with zero before the division.
    if (!(length > 0.0)) return std::nullopt;
    return PixelPoint{dx / length, dy / length};
}

// At 0.05 cm a pixel, 4 mm gives 8 pixels.
double pixels(double mm, const FrameFinding& f) { return mm / (f.pixelSpacingCm * kMillimetresPerCentimetre); }

}  // namespace

PixelPoint gateCentre(const FrameFinding& f) { return centreOf(f.x, f.y); }

Segment sampleVolume(const FrameFinding& f) {
    const PixelPoint g = gateCentre(f);
    const PixelPoint along = beamDirection(f).value_or(PixelPoint{0.0, 1.0});
    const double half = pixels(kSampleVolumeMm, f) / 2.0;
    return {{g.x - along.x * half, g.y - along.y * half}, {g.x + along.x * half, g.y + along.y * half}};
}

std::optional<Segment> beamLine(const FrameFinding& f) {
    const std::optional<PixelPoint> along = beamDirection(f);
    if (!along) return std::nullopt;
    const PixelPoint g = gateCentre(f);
    const double beyond = pixels(kBeamBeyondMm, f);
    return Segment{centreOf(f.beamOrigin->x, f.beamOrigin->y), {g.x + along->x * beyond, g.y + along->y * beyond}};
}

}  // namespace orbelin_gate
