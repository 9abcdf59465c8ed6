#pragma once
// One frame from its two files to its JSON line.
#include "gate/common/options.h"
#include "gate/common/results.h"
#include "gate/inputs/segment_map.h"
#include "gate/inputs/structures_input.h"
#include "gate/running/gate_call.h"

#include <opencv2/core/mat.hpp>

#include <optional>
#include <string>

namespace orbelin_gate {

struct LoadedFrame {
    cv::Mat frame;
    FrameStructures structures;
};

// Throws InputError when either file cannot be read as what it should be.
// A DICOM structures file is a segmentation of the frame, its segments
// named by `segments`.
LoadedFrame loadFrame(const std::string& framePath, const std::string& structuresPath,
                      std::optional<double> spacingOption, const SegmentMap& segments);

// The library's answer for a frame, and its assessment.
Answer answerFor(const LoadedFrame& f, const CheckSettings& settings);

// What the summaries count of an assessment.
GateChecks checksOf(const OrbelinAssessResult& assessment);

// What to print on stderr for a call the library refused or failed; empty
// for a served call.
std::string refusalMessage(const Answer& a);

Outcome outcomeOf(const GateResult& r);

// The JSON line of an answered frame; "explain" only when asked for.
std::string answerJson(const std::string& framePath, const std::string& structuresPath,
                       const LoadedFrame& f, const Answer& a, bool explain);

// Never throws for bad input: a frame that cannot be read gives an "error" line.
FrameLine runFrameJob(const std::string& framePath, const std::string& structuresPath, const SegmentMap& segments,
                      const Options& options);

}  // namespace orbelin_gate
