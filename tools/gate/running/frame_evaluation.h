#pragma once
// A frame's gate measured against the sonographer's, with --evaluate.
#include "gate/common/frame_findings.h"
#include "gate/common/results.h"
#include "gate/inputs/reference_gates.h"

#include <string>

namespace orbelin_gate {

struct FrameName;

// The frame's reference: from the run's reference file when it has one,
// else the gate the frame's own file stores (`captured`).
ReferenceMark referenceOf(const FrameName& name, const ReferenceMark& captured, const ReferenceGates* references);

// `finding` as the frame's answer made it; `failure` says why it has no gate
// when it has none; `sampleVolumeMm` the length the checks used.
FrameEvaluation evaluateFrame(const FrameName& name, const ReferenceMark& reference, const FrameFinding& finding,
                              const std::string& failure, double sampleVolumeMm);

}  // namespace orbelin_gate
