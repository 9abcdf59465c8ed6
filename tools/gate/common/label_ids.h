#pragma once
// The structure ids a label may hold: 1 to 9, as orbelin.h defines them.
#include "orbelin.h"

#include <cstdint>

namespace orbelin_gate {

constexpr int32_t kFirstLabelId = ORBELIN_LABEL_BASAL_INTERVENTRICULAR_SEPTUM;
constexpr int32_t kLastLabelId = ORBELIN_LABEL_MITRAL_VALVE;

constexpr bool isLabelId(int32_t label) { return label >= kFirstLabelId && label <= kLastLabelId; }

}  // namespace orbelin_gate
