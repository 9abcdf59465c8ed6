#pragma once
// The gate of each frame as a presentation state of the source image, so a
// viewer draws it over the original pixels: a Grayscale Softcopy
// Presentation State for grey images, a Color Softcopy Presentation State
// with an embedded sRGB profile for colour ones. One graphic layer holds,
// per frame with a gate, the gate marker (a circle around it), the sample
// volume (a segment along the beam, vertical while the beam is not known),
// the beam line when it is known and a text label with the score; a frame
// without a gate gets a text saying why.
#include "gate/common/frame_findings.h"
#include "gate/common/source_image.h"

#include <memory>
#include <vector>

class DcmFileFormat;

namespace orbelin_gate {

// Throws std::runtime_error when DCMTK refuses what is built.
std::unique_ptr<DcmFileFormat> buildPresentationState(const SourceImage& source,
                                                      const std::vector<FrameFinding>& findings);

}  // namespace orbelin_gate
