#pragma once
#include "gate/common/options.h"

namespace orbelin_gate {

// Runs a batch and returns the exit status.
int runBatch(const Options& options);

}  // namespace orbelin_gate
