#include "gate/running/evaluation_run.h"

#include "gate/common/output_error.h"
#include "gate/common/text_format.h"
#include "gate/outputs/evaluation_plot.h"
#include "gate/outputs/evaluation_report.h"
#include "gate/outputs/output_file.h"
#include "gate/outputs/standard_output.h"

#include <cstdio>
#include <filesystem>

namespace orbelin_gate {

std::optional<ReferenceGates> readReferences(const Options& o) {
    if (!o.evaluate || !o.reference) return std::nullopt;
    return ReferenceGates::read(*o.reference);
}

int finishEvaluation(const Options& o, const std::vector<FrameEvaluation>& frames) {
    const EvaluationSummary s = summariseEvaluation(frames);
    printLine(evaluationSummaryJson(s));
    std::fprintf(stderr, "orbelin-gate: %s", evaluationSummaryText(s).c_str());
    if (!o.evaluationPlot) return kExitOk;
    const std::string evaluated = std::filesystem::path(o.batch ? *o.batch : o.frame).filename().string();
    std::string title = evaluated + "  -  " + std::to_string(s.all.compared) + " compared with the sonographer's gate";
    if (s.all.medianMm) title += formatted(", error median %.2f mm", *s.all.medianMm);
    try {
        writePicture(*o.evaluationPlot, drawEvaluationPlot(frames, title), "evaluation plot");
    } catch (const OutputError& e) {
        std::fprintf(stderr, "orbelin-gate: %s\n", e.what());
        return kExitOutput;
    }
    return kExitOk;
}

}  // namespace orbelin_gate
