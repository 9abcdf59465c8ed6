#pragma once
// What a frame's run leaves for the printing, the summary and the plot.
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
};

// One frame of a run, as the summaries and the plot need it.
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
};

}  // namespace orbelin_gate
