#pragma once
// The gate of each frame as a measurement report (an imaging measurement
// report in a Comprehensive SR) in the source image's study: the source in
// the image library, one entry a frame used; a measurement group per placed
// frame whose measurements (the confidence score; the sample volume depth
// and the Doppler angle when the assessment gave them) are each inferred
// from the gate as a point on that frame; the method, the way and the LV
// outflow tract as the finding site; the reason for each frame without a
// gate; the algorithm's name and version under each measurement.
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
