#pragma once
// How far a placed gate lies from a reference gate (a sonographer's), in
// millimetres: in all, along the beam and across it.
#include "gate/common/frame_findings.h"

#include <optional>

namespace orbelin_gate {

struct GateComparison {
    double distanceMm = 0;
    // Along the beam from the probe: positive when the placed gate is deeper
    // than the reference. Across it: positive toward the image's right of a
    // beam running down the frame. Unknown without the beam's origin.
    std::optional<double> alongMm, acrossMm;
    // Whether the reference lies within half a sample volume's length of
    // the gate both along and across the beam: inside the volume the
    // Doppler samples. Unknown without the beam's origin.
    std::optional<bool> withinSampleVolume;
};

// `gate` and `reference` in the frame's pixels; `beamOrigin` where the beam
// through the gate starts (the sector's apex), when known.
GateComparison compareGates(PixelPoint gate, PixelPoint reference, std::optional<PixelPoint> beamOrigin,
                            double pixelSpacingCm, double sampleVolumeMm);

}  // namespace orbelin_gate
