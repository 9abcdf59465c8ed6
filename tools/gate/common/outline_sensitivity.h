#pragma once
// How far a placed gate moves when one structure's outline is changed by a
// pixel: the call made again with each change, one structure at a time.
#include "gate/common/results.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orbelin_gate {

// Above this gate displacement a one-pixel change warns, unless the run
// sets another limit (--sensitivity-limit-mm). A pixel of a usual apical
// view is 0.25-0.4 mm and the sample volume 3-5 mm long: a gate that a
// one-pixel slip moves by more than 2 mm moves by half a sample volume.
constexpr double kDefaultSensitivityLimitMm = 2.0;

// The one-pixel changes, in the order they are tried.
enum class OutlineChange { Grown, Shrunk, ShiftedLeft, ShiftedRight, ShiftedUp, ShiftedDown };
inline constexpr OutlineChange kOutlineChanges[] = {OutlineChange::Grown,       OutlineChange::Shrunk,
                                                    OutlineChange::ShiftedLeft, OutlineChange::ShiftedRight,
                                                    OutlineChange::ShiftedUp,   OutlineChange::ShiftedDown};

// "grown", "shrunk", "shifted left", "shifted right", "shifted up" (toward
// row 0, the probe), "shifted down".
const char* outlineChangeName(OutlineChange change);

// One call with one structure's outline changed.
struct PerturbedCall {
    int32_t label = 0;  // the structure changed
    OutlineChange change = OutlineChange::Grown;
    std::optional<double> displacementMm;  // from the frame's own gate, when placed
    // When not: the assessment's outcome ("not placed", "refused" or
    // "failed") and reason.
    std::string outcome, reason;
};

struct OutlineSensitivity {
    double limitMm = kDefaultSensitivityLimitMm;
    long calls = 0;   // perturbed calls made
    long placed = 0;  // of them, those that placed a gate
    std::optional<PerturbedCall> largest;  // the placed call whose gate moved furthest
    std::vector<PerturbedCall> lost;       // the calls that gave no gate
    std::optional<CheckWarning> warning;   // gate_sensitive_to_outline
};

}  // namespace orbelin_gate
