#include "gate/running/evaluation_run.h"

#include "gate/outputs/evaluation_report.h"
#include "gate/outputs/standard_output.h"

#include <cstdio>

namespace orbelin_gate {

std::optional<ReferenceGates> readReferences(const Options& o) {
    if (!o.evaluate || !o.reference) return std::nullopt;
    return ReferenceGates::read(*o.reference);
}

void printEvaluation(const std::vector<FrameEvaluation>& frames) {
    const EvaluationSummary s = summariseEvaluation(frames);
    printLine(evaluationSummaryJson(s));
    std::fprintf(stderr, "orbelin-gate: %s", evaluationSummaryText(s).c_str());
}

}  // namespace orbelin_gate
