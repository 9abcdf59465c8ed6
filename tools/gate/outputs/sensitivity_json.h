#pragma once
#include "gate/common/outline_sensitivity.h"

#include <string>

namespace orbelin_gate {

// The "sensitivity" member of a line's checks: limit_mm, calls, placed,
// lost, largest_displacement_mm, structure, label, change, lost_calls.
std::string sensitivityJson(const OutlineSensitivity& s);

}  // namespace orbelin_gate
