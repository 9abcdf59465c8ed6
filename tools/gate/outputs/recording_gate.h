#pragma once
// The one gate a recording is given. A sonographer sets the pulsed-wave gate
// once for an acquisition, not once a frame, so a recording's answer is one
// of its frames' gates: the placed gate nearest the median position of all
// placed gates (component by component, in millimetres; ties go to the
// earliest frame). A median is not pulled by a few frames whose outlines
// slipped, and the gate chosen is one the library really placed.
#include "gate/common/frame_findings.h"
#include "gate/common/results.h"

#include <optional>
#include <vector>

namespace orbelin_gate {

struct RecordingGate {
    long frame = 0;  // the placed frame whose gate it is
    double xMm = 0, yMm = 0;
    // How far the placed gates lie from it.
    double medianDistanceMm = 0, largestDistanceMm = 0;
    std::vector<long> frames;  // the placed frames it was chosen from, in order
};

// A placed frame's gate, in millimetres from the frame's top-left corner.
struct PlacedGate {
    long frame = 0;
    double xMm = 0, yMm = 0;
};

std::vector<PlacedGate> placedGates(const std::vector<FramePoint>& points);
std::vector<PlacedGate> placedGates(const std::vector<FrameFinding>& findings);

// None without a placed frame.
std::optional<RecordingGate> recordingGate(const std::vector<PlacedGate>& placed);

}  // namespace orbelin_gate
