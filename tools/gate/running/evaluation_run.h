#pragma once
// What --evaluate adds to a run: the reference file read before the first
// frame, and the evaluation's summary after the last.
#include "gate/common/options.h"
#include "gate/common/results.h"
#include "gate/inputs/reference_gates.h"

#include <optional>
#include <vector>

namespace orbelin_gate {

// The --reference file, when given; throws InputError when it cannot be read.
std::optional<ReferenceGates> readReferences(const Options& options);

// The summary's JSON line on stdout, its words on stderr, and the plot
// when asked for (--evaluation-plot): kExitOutput when the plot could not be
// written, else kExitOk.
int finishEvaluation(const Options& options, const std::vector<FrameEvaluation>& frames);

}  // namespace orbelin_gate
