#include "gate/common/gate_comparison.h"

#include "gate/common/physical_units.h"

#include <cmath>

namespace orbelin_gate {

GateComparison compareGates(PixelPoint gate, PixelPoint reference, std::optional<PixelPoint> beamOrigin,
                            double pixelSpacingCm, double sampleVolumeMm) {
    const double mmPerPixel = pixelSpacingCm * kMillimetresPerCentimetre;
    const double dx = gate.x - reference.x, dy = gate.y - reference.y;
    GateComparison c;
    c.distanceMm = std::hypot(dx, dy) * mmPerPixel;
    if (!beamOrigin) return c;
    const double bx = gate.x - beamOrigin->x, by = gate.y - beamOrigin->y;
    const double length = std::hypot(bx, by);
    // A gate on the probe face has no beam direction.
    if (!(length > 0)) return c;
    const double ux = bx / length, uy = by / length;
    c.alongMm = (dx * ux + dy * uy) * mmPerPixel;
    c.acrossMm = (dx * uy - dy * ux) * mmPerPixel;
    const double half = sampleVolumeMm / 2.0;
    c.withinSampleVolume = std::fabs(*c.alongMm) <= half && std::fabs(*c.acrossMm) <= half;
    return c;
}

}  // namespace orbelin_gate
