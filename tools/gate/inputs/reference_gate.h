#pragma once
// The sonographer's pulsed-wave gate that a capture stores in its Sequence
// of Ultrasound Regions, in the frame's pixels: the reference a placed gate
// is measured against.
#include "gate/inputs/ultrasound_regions.h"

#include <optional>
#include <string>

namespace orbelin_gate {

struct ReferenceGate {
    long x = 0, y = 0;  // column and row of the frame
    const UltrasoundRegion* region = nullptr;  // the 2-D region it lies in
};

// The gate of Doppler Sample Volume X Position (0018,6039) and Y Position
// (0018,603B), or none, with `whyNone` saying so, when no region carries
// them. Throws InputError when they cannot be placed: only one of the two,
// several regions carrying them, no single 2-D region with a reference pixel
// to measure them from, or a gate outside that region.
std::optional<ReferenceGate> referenceGate(const RegionCalibration& calibration, std::string& whyNone);

}  // namespace orbelin_gate
