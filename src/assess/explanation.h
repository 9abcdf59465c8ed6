#pragma once
// One call through the library's internal entry with a trace, and the words
// for its outcome: the one explanation the tool, the C interface and the
// bindings all give.
#include "call/post_process.h"
#include "entry/trace.h"
#include "orbelin.h"

#include <string>

namespace orbelin_assess {

// What the library wrote, told from what the placement held before.
struct CallResult {
    bool served = false;
    bool placed = false;  // x or y was written
    bool scored = false;  // score was written
    GatePlacement placement{};
};

// A placement no call leaves as it is when it writes a field: no computed
// coordinate is INT32_MIN, and the score's NaN carries a payload no
// arithmetic produces.
GatePlacement unwrittenPlacement();
// `after` is the placement a call that started from unwrittenPlacement() left.
CallResult callResultOf(bool served, const GatePlacement& after);

struct Explanation {
    CallResult result;
    std::string outcome;  // "placed", "not placed", "refused" or "failed"
    std::string reason;   // why it was not placed, refused or failed; empty when placed
    orbelin::Trace trace;
};

// Runs `call` from unwrittenPlacement() (call.placement is not used) with a
// trace, as the exported function runs it: the same bits. Every exception
// of the call is caught and makes the outcome "failed", as the exported
// function's false.
// A frame that is neither BGR nor BGRA has its channel count as the reason,
// in place of the refusal's or OpenCV's words.
Explanation explain(orbelin::CallArguments call);

}  // namespace orbelin_assess
