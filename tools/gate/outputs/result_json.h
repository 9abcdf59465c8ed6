#pragma once
#include "gate/common/call_answer.h"
#include "gate/common/frame_structures.h"
#include "gate/common/outline_sensitivity.h"
#include "gate/outputs/json_out.h"

#include <string>

namespace orbelin_gate {

// What a frame's line says of the call.
struct FrameReport {
    double pixelSpacing = 0.0;
    SpacingSource spacingSource = SpacingSource::Option;
    GateResult result;
    const OrbelinAssessResult* assessment = nullptr;  // the checks and the words; must be set
    const Explanation* explanation = nullptr;  // none without --explain
    // With --sensitivity the checks say it: null unless the gate was placed.
    bool sensitivityAsked = false;
    const OutlineSensitivity* sensitivity = nullptr;
};

// The members after the frame's and structures' names: the result, and the explanation if any.
void addResult(JsonObject& object, const FrameReport& report);

}  // namespace orbelin_gate
