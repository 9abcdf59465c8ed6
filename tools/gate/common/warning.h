#pragma once
#include <string>

namespace orbelin_gate {

// "orbelin-gate: warning: <what>" on stderr, in one write, so that lines
// from workers running at once never interleave.
void warn(const std::string& what);

}  // namespace orbelin_gate
