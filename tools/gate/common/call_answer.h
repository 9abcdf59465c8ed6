#pragma once
// What the library answered for a frame, and its explanation: what the run
// forms and the outputs write.
#include "assess/explanation.h"
#include "assess/sector.h"
#include "orbelin.h"
#include "orbelin_assess.h"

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

// The result, the explanation and the checks of the gate, all from the one
// run of the assessment made for every frame; the result is the one the
// exported function gives a host, to the bit.
struct Answer {
    GateResult result;
    std::optional<Explanation> explanation;  // always formed
    OrbelinAssessResult assessment{};
    orbelin_assess::SectorFinding sector;  // the one the assessment measured from
};

}  // namespace orbelin_gate
