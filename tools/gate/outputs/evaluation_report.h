#pragma once
// The evaluation's words: each frame's comparison in its line, and the
// run's summary of how far the gates lie from the sonographer's.
#include "gate/common/results.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace orbelin_gate {

// The shares of compared frames whose gate lies within these distances.
inline constexpr double kWithinMm[] = {2.0, 3.0, 5.0};

struct ErrorSpread {
    long compared = 0;  // frames with a reference: those without a gate count as failures
    long withGate = 0;
    std::optional<double> medianMm, p90Mm, maxMm;  // over the frames with a gate
    std::vector<double> withinShares;              // for kWithinMm, of `compared`
    std::optional<double> withinSampleVolumeShare;  // of `compared`, when every gate's beam is known
};

struct EvaluationSummary {
    long frames = 0;
    ErrorSpread all;
    std::map<std::string, ErrorSpread> byMethod, byWay;  // a way is named with its method, "A outflow-tract way"
    std::vector<std::pair<std::string, std::string>> failures;     // frame, why it has no gate
    std::vector<std::pair<std::string, std::string>> notCompared;  // frame, why it has no reference
};

// The frame line's "evaluation" member.
std::string evaluationMemberJson(const FrameEvaluation& e);

EvaluationSummary summariseEvaluation(const std::vector<FrameEvaluation>& frames);
// One JSON line, {"evaluation": {...}}.
std::string evaluationSummaryJson(const EvaluationSummary& s);
// A few lines for a person.
std::string evaluationSummaryText(const EvaluationSummary& s);

}  // namespace orbelin_gate
