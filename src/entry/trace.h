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
    std::string method = "none";      // "A" or "B" once selected
    std::string way;                  // the way the method took, if it took one
    std::vector<std::string> steps;   // "<stage>: <what>": ways and routes taken, where a method stopped
    std::optional<float> structureSetConfidence;
    std::map<int32_t, float> imageScores;
};

inline void note(Trace* trace, std::string step) {
    if (trace) trace->steps.push_back(std::move(step));
}

// A step of the method that runs, worded like the methods' own steps.
inline void noteMethodStep(Trace* trace, const std::string& what) {
    if (trace) note(trace, "method " + trace->method + ": " + what);
}

// The way the running method takes to its position.
inline void takeWay(Trace* trace, const char* way) {
    if (!trace) return;
    trace->way = way;
    noteMethodStep(trace, way);
}

}  // namespace orbelin
