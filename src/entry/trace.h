#pragma once
// What a call decided and why, for tools that explain a result. The exported
// function passes no trace; nothing in a call depends on whether one is kept.
// The facts an explanation reads are fields; `steps` is the same story as
// text, in the order it happened.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace orbelin {

struct Trace {
    std::string refusal;              // the check that refused the call, if any
    std::string orderCheck;           // what the vertical order check found, when it refused
    bool methodSelected = false;      // a placement method was chosen for the structures
    std::string method = "none";      // "A" or "B" once selected
    std::string way;                  // the way the method took, if it took one
    std::string route;                // the route of method B's septum way, if it took one
    std::string stop;                 // the step where the method stopped without a position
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

// The running method ends here without a position; `step` is its whole wording.
inline void noteStop(Trace* trace, const std::string& step) {
    if (!trace) return;
    trace->stop = step;
    note(trace, step);
}

inline void noteMethodStop(Trace* trace, const std::string& what) {
    if (trace) noteStop(trace, "method " + trace->method + ": " + what);
}

// The way the running method takes to its position.
inline void takeWay(Trace* trace, const char* way) {
    if (!trace) return;
    trace->way = way;
    noteMethodStep(trace, way);
}

// The route method B's septum way takes.
inline void takeRoute(Trace* trace, const char* route) {
    if (!trace) return;
    trace->route = route;
    note(trace, std::string("method B: ") + route);
}

// The vertical order check refuses the structures' order for `finding`.
inline void noteOrderCheck(Trace* trace, const char* finding) {
    if (!trace) return;
    trace->orderCheck = finding;
    note(trace, std::string("order check: ") + finding);
}

}  // namespace orbelin
