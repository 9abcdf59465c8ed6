#pragma once
// --sr and --presentation-state: the frames' gates collected as they are
// answered, written as DICOM objects of the source image after the run.
#include "gate/common/frame_findings.h"
#include "gate/common/options.h"
#include "gate/common/source_image.h"

#include <vector>

namespace orbelin_gate {

inline bool wantsDicomOutputs(const Options& o) { return o.sr || o.presentationState; }

// Writes the outputs asked for; a failure is printed and gives kExitOutput.
int writeDicomOutputs(const Options& o, const SourceImage& source, const std::vector<FrameFinding>& findings);

}  // namespace orbelin_gate
