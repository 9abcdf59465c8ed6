#pragma once
// Where the DICOM outputs put the gate, the sample volume and the beam, in
// DICOM image coordinates: column and row, (0, 0) the top-left corner of
// the top-left pixel, so the centre of pixel (x, y) is (x + 0.5, y + 0.5).
#include "gate/common/frame_findings.h"

#include <optional>

namespace orbelin_gate {

// The sample volume drawn: this long, along the beam the assessment gives,
// or vertical through the gate when it gives none (a beam from a
// transducer above the gate runs about so).
constexpr double kSampleVolumeMm = 4.0;
// How far the beam line runs on past the gate.
constexpr double kBeamBeyondMm = 10.0;

struct Segment {
    PixelPoint from, to;
};

PixelPoint gateCentre(const FrameFinding& f);
// kSampleVolumeMm long, centred on the gate, along the beam when known.
Segment sampleVolume(const FrameFinding& f);
// From the beam's origin through the gate and kBeamBeyondMm on, when the
// beam is known and does not start at the gate.
std::optional<Segment> beamLine(const FrameFinding& f);

}  // namespace orbelin_gate
