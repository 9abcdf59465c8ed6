#pragma once
// Calls of OrbelinPostProcess that between them take every way through the
// library: each refusal class, method A by the outflow tract and by the wall
// line, method B by the outflow tract and by the septum, no method, scoring
// failures, and echo-sized frames with large, densely outlined structures.
// The thread, concurrency and memory checks all run this same set.
#include "orbelin.h"
#include "support/call_generator.h"

#include <opencv2/core.hpp>

#include <string>
#include <vector>

namespace orbelin_robustness {

using SampleStructure = orbelin_test::Structure;

struct SampleCall {
    std::string name;
    cv::Mat frame;  // any number of channels; handed over as it is
    double pixelSpacing = 0.05;
    std::vector<SampleStructure> structures;
    bool nullPixels = false;
    // What the call is expected to do, as measured once and checked to be
    // sound: the result, and whether x and y and the score are written.
    bool served = false;
    bool placed = false;
    bool scored = false;
};

struct SampleOutcome {
    bool served = false;
    GatePlacement placement{};
};

// A GatePlacement no call writes as it is, to see what a call changed.
GatePlacement untouchedPlacement();

std::vector<SampleCall> sampleCalls();

SampleOutcome runSample(const SampleCall& call);

// Whether the outcome is the one `call` expects.
bool asExpected(const SampleCall& call, const SampleOutcome& outcome);

}  // namespace orbelin_robustness
