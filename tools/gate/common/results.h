#pragma once
// What a frame's run leaves for the printing, the summary and the plot.
#include "gate/common/gate_comparison.h"
#include "gate/common/reference_mark.h"

#include <optional>
#include <string>
#include <vector>

namespace orbelin_gate {

enum class Outcome { Placed, NotPlaced, Refused, Error };

// A warning of the assessment: a stable code and a sentence.
struct CheckWarning {
    std::string code;
    std::string message;
};

// What the summaries count of a frame's checks.
struct GateChecks {
    std::vector<CheckWarning> warnings;
    std::optional<double> depthCm, beamFlowAngleDeg;  // when placed and known
    std::optional<double> valveDistanceMm;  // gate to the aortic valve plane; when placed and measured
};

// One frame of a run, as the summaries and the plot need it.
// A frame's gate against the gate a sonographer set, when the run evaluates.
struct FrameEvaluation {
    std::string frame;  // the frame as its line names it: its number, or its path as JSON
    ReferenceMark reference;
    // With a reference and a gate; a frame with a reference and no gate has
    // none and fails the comparison, for `failure`.
    std::optional<GateComparison> comparison;
    std::string failure;
    std::string method, way;  // as the frame's line names them; empty when none
};

struct FramePoint {
    long number = 0;  // in its recording
    std::optional<double> timeMs;
    Outcome outcome = Outcome::Error;
    std::optional<double> xMm, yMm;  // the gate, when placed
    std::optional<float> score;      // when placed and scored
    std::string reason;              // why not placed or refused
    std::optional<double> pixelSpacingCm;  // the size the call was given, when the frame was read
    std::string spacingSource;             // where that came from, as the JSON names it
    GateChecks checks;
    std::optional<FrameEvaluation> evaluation;  // when the run evaluates
};

}  // namespace orbelin_gate
