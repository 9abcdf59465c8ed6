#pragma once
// The gate of each frame as a measurement report (an imaging measurement
// report in a Comprehensive SR) in the source image's study: the source in
// the image library, one entry a frame used; a measurement group per placed
// frame whose measurements are each inferred from coordinates on that
// frame (the confidence score from the gate as a point; the sample volume
// depth, when the assessment gave it, from the sample volume as a line
// along the beam; the Doppler angle from the beam as a line from its
// origin through the gate; with --sensitivity, the furthest a one-pixel
// change of an outline moved the gate, from the gate as a point); the
// method, the way and the LV outflow tract as the finding site; the
// assessment's checks (Yes or No) and warnings; with --sensitivity, its
// trial in words; a Comment that says all of it in one sentence, for a
// viewer that reads no coded item; the reason, and the warnings, of each
// frame without a gate; the algorithm's name and version under each
// measurement.
#include "gate/common/frame_findings.h"
#include "gate/common/source_image.h"

#include <memory>
#include <vector>

class DcmFileFormat;

namespace orbelin_gate {

// Throws std::runtime_error when DCMTK refuses what is built: a fault of
// the tool, never of its input.
std::unique_ptr<DcmFileFormat> buildMeasurementReport(const SourceImage& source,
                                                      const std::vector<FrameFinding>& findings);

}  // namespace orbelin_gate
