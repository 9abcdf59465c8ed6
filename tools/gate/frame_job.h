#pragma once
// One frame from its two files to its JSON line.
#include "gate/gate_call.h"
#include "gate/structures_input.h"

#include <opencv2/core/mat.hpp>

#include <optional>
#include <string>

namespace orbelin_gate {

struct LoadedFrame {
    cv::Mat frame;
    FrameStructures structures;
};

// Throws InputError when either file cannot be read as what it should be.
LoadedFrame loadFrame(const std::string& framePath, const std::string& structuresPath,
                      std::optional<double> spacingOption);

enum class Outcome { Placed, NotPlaced, Refused, Error };

struct FrameLine {
    std::string json;
    Outcome outcome = Outcome::Error;
};

Outcome outcomeOf(const GateResult& r);

// Never throws for bad input: a frame that cannot be read gives an "error" line.
FrameLine runFrameJob(const std::string& framePath, const std::string& structuresPath,
                      std::optional<double> spacingOption, bool explain);

}  // namespace orbelin_gate
