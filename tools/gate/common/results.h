#pragma once
// What a frame's run leaves for the printing, the summary and the plot.
#include <optional>
#include <string>

namespace orbelin_gate {

enum class Outcome { Placed, NotPlaced, Refused, Error };

// A frame's JSON line and what the run reports of it on stderr.
struct FrameLine {
    std::string json;
    Outcome outcome = Outcome::Error;
    std::string refusal;  // what to say on stderr of a refused or failed call; empty otherwise
};

// One frame of a recording, as the summary and the plot need it.
struct CinePoint {
    long number = 0;
    std::optional<double> timeMs;
    Outcome outcome = Outcome::Error;
    std::optional<double> xMm, yMm;  // the gate, when placed
    std::optional<float> score;      // when placed and scored
    std::string reason;              // why not placed or refused
};

}  // namespace orbelin_gate
