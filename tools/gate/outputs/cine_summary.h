#pragma once
// How steady the gate stays over a recording.
#include "gate/common/results.h"
#include "gate/outputs/check_tally.h"
#include "gate/outputs/recording_gate.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace orbelin_gate {

struct Spread {
    double meanX = 0, meanY = 0;
    double sdX = 0, sdY = 0;  // population standard deviation over the placed frames
    double largestJump = 0;   // between one placed frame and the next placed one
    long jumpFrom = 0, jumpTo = 0;  // equal (0) with a single placed frame: no jump
};

struct CineSummary {
    long frames = 0;
    std::map<Outcome, long> counts;
    std::map<std::string, long> notPlacedReasons, refusedReasons;
    std::optional<Spread> gate;  // none without a placed frame
    std::optional<RecordingGate> recording;  // none without a placed frame
    std::optional<double> scoreMean;
    std::optional<float> scoreMin;  // a score the library gave, printed as the float it is
    CheckTally checks;
};

CineSummary summarise(const std::vector<FramePoint>& points);
// One JSON line, {"summary": {...}}.
std::string summaryJson(const CineSummary& s);
// A few lines for a person.
std::string summaryText(const CineSummary& s);

// A batch's last JSON line, {"summary": {...}}: its frames' counts and
// reasons, the entries in error (by frame, else structures file), the
// score's mean and least, and the checks; its frames are no recording, so
// no spread, jump or recording gate.
std::string batchSummaryJson(const CineSummary& s, const std::vector<std::string>& entriesInError);

}  // namespace orbelin_gate
