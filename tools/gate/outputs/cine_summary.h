#pragma once
// How steady the gate stays over a recording.
#include "gate/running/frame_job.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace orbelin_gate {

// One frame's answer, as the summary and the plot need it.
struct CinePoint {
    long number = 0;
    std::optional<double> timeMs;
    Outcome outcome = Outcome::Error;
    std::optional<double> xMm, yMm;  // the gate, when placed
    std::optional<float> score;      // when placed and scored
    std::string reason;              // why not placed or refused
};

struct Spread {
    double meanX = 0, meanY = 0;
    double sdX = 0, sdY = 0;  // population standard deviation over the placed frames
    double largestJump = 0;   // between one placed frame and the next placed one
    long jumpFrom = 0, jumpTo = 0;
};

struct CineSummary {
    long frames = 0;
    std::map<Outcome, long> counts;
    std::map<std::string, long> notPlacedReasons, refusedReasons;
    std::optional<Spread> gate;  // none without a placed frame
    std::optional<double> scoreMean, scoreMin;
};

CineSummary summarise(const std::vector<CinePoint>& points);
// One JSON line, {"summary": {...}}.
std::string summaryJson(const CineSummary& s);
// A few lines for a person.
std::string summaryText(const CineSummary& s);

}  // namespace orbelin_gate
