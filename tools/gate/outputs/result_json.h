#pragma once
#include "gate/common/call_answer.h"
#include "gate/common/frame_structures.h"
#include "gate/outputs/json_out.h"

#include <string>

namespace orbelin_gate {

struct FrameReport {
    std::string framePath;
    std::string structuresPath;
    double pixelSpacing = 0.0;
    SpacingSource spacingSource = SpacingSource::Option;
    GateResult result;
    const OrbelinAssessResult* assessment = nullptr;  // the checks and the words; must be set
    const Explanation* explanation = nullptr;  // none without --explain
};

// One JSON object, on one line.
std::string reportJson(const FrameReport& report);
// The members after the frame's and structures' names: the result, and the explanation if any.
void addResult(JsonObject& object, const FrameReport& report);
// The line for a frame whose input could not be read.
std::string errorJson(const std::string& framePath, const std::string& structuresPath,
                      const std::string& message);

}  // namespace orbelin_gate
