#pragma once
// The checks of a run's frames put together: frames per warning code, the
// warnings about the whole run said once, and the depth, the beam-flow
// angle and the valve distance over the placed frames. One tally for --batch and --cine.
#include "gate/common/results.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace orbelin_gate {

// A warning about the input as a whole rather than about one frame's gate:
// the pixel size, which a recording (or a batch given --pixel-spacing)
// shares. It is said once for a run, while each frame's line keeps its code.
bool aboutTheRecording(const CheckWarning& w);

// "orbelin-gate: [where: ]warning: code: message", a line for stderr.
std::string warningLine(const std::string& where, const CheckWarning& w);

struct Range {
    double mean = 0, min = 0, max = 0;
};

class CheckTally {
public:
    void add(const GateChecks& checks);

    bool anyWarning() const { return !framesPerCode_.empty(); }
    // The members of a summary object: "warnings" (frames per code),
    // "recording_warnings" ([{code, message}], each once), "depth_cm",
    // "beam_flow_angle_deg" and "valve_distance_mm" ({mean, min, max} over
    // the frames that measured it, or null).
    std::string warningsJson() const;
    std::string recordingWarningsJson() const;
    std::string depthJson() const;
    std::string angleJson() const;
    std::string valveDistanceJson() const;
    // Lines for a person, each starting with two spaces.
    std::string text() const;

private:
    std::map<std::string, long> framesPerCode_;
    std::vector<CheckWarning> recordingWarnings_;  // in the order first met, each message once
    std::vector<double> depths_, angles_, valveDistances_;
};

}  // namespace orbelin_gate
