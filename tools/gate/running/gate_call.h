#pragma once
// One frame through the library: the exported function for the result, the
// internal entry with a trace for the explanation.
#include "entry/trace.h"
#include "gate/inputs/structures_input.h"
#include "orbelin.h"

#include <opencv2/core/mat.hpp>

#include <string>

namespace orbelin_gate {

struct GateResult {
    bool accepted = false;
    bool placed = false;  // x and y were written
    bool scored = false;  // score was written
    GatePlacement placement{};
};

struct Explanation {
    std::string outcome;  // "placed", "not placed", "refused" or "failed"
    std::string reason;   // why it was not placed, refused or failed; empty when placed
    orbelin::Trace trace;
};

GateResult callLibrary(const cv::Mat& frame, const FrameStructures& structures);
Explanation explainCall(const cv::Mat& frame, const FrameStructures& structures);

}  // namespace orbelin_gate
