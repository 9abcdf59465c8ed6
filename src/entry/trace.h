#pragma once
// What a call decided and why, for tools that explain a result. The exported
// function passes no trace; nothing in a call depends on whether one is kept.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace orbelin {

struct Trace {
    std::string refusal;              // the check that refused the call, if any
    std::string method;               // "A", "B" or "none" once selected
    std::vector<std::string> steps;   // ways and routes taken, and where a method stopped
    std::optional<float> structureSetConfidence;
    std::map<int32_t, float> imageScores;
};

inline void note(Trace* trace, std::string step) {
    if (trace) trace->steps.push_back(std::move(step));
}

}  // namespace orbelin
