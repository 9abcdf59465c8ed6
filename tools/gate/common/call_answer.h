#pragma once
// What the library answered for a frame, and its explanation: what the run
// forms and the outputs write.
#include "assess/explanation.h"
#include "orbelin.h"

#include <optional>

namespace orbelin_gate {

struct GateResult {
    bool accepted = false;
    bool placed = false;  // x and y were written
    bool scored = false;  // score was written
    GatePlacement placement{};
};

// outcome, reason and the call's trace, worded as every interface words them.
using Explanation = orbelin_assess::Explanation;

// The explanation is formed when asked for, and always for a call the
// library refused or failed, to say why.
struct Answer {
    GateResult result;
    std::optional<Explanation> explanation;
};

}  // namespace orbelin_gate
