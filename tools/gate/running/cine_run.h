#pragma once
#include "gate/common/options.h"

namespace orbelin_gate {

// Runs the gate over every frame of a recording, prints a JSON line per
// frame and the summary, draws the plot and the overlays when asked, and
// returns the exit status.
int runCine(const Options& options);

}  // namespace orbelin_gate
