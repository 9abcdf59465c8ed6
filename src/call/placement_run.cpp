#include "call/placement_run.h"

#include "entry/gate_locator.h"

#include <utility>

namespace orbelin {

namespace {

void runScore(GatePlacement* placement, GateLocator& locator, Method method, const cv::Mat& image,
              Trace* trace) {
    const float confidence = locator.structureSetConfidence();
    if (trace) trace->structureSetConfidence = confidence;
    ScoreMap scores;
    locator.imageScores(image, scores);
    if (trace) trace->imageScores = scores;
    placement->score = method == Method::A ? locator.scoreMethodA(confidence, std::move(scores))
                                           : locator.scoreMethodB(confidence, std::move(scores));
}

}  // namespace

void runPlacement(Method method, Structures&& s, const CallArguments& call, const cv::Mat& image,
                  Trace* trace) {
    GateLocator locator;
    locator.trace = trace;
    locator.pixelSpacing = static_cast<float>(call.pixelSpacing);
    locator.tractRect = s.tractRect;
    bool placed = false;
    // The containers are the call's last use of them: moved, not copied.
    if (method == Method::A)
        placed = locator.placeMethodA(std::move(s.segments), std::move(s.labels), std::move(s.labelNames),
                                      std::move(s.contours), call.width, call.height, call.placement, true);
    else if (method == Method::B)
        placed = locator.placeMethodB(std::move(s.segments), std::move(s.labels), std::move(s.labelNames),
                                      std::move(s.contours), call.width, call.height, call.placement, true,
                                      locator.pixelSpacing);
    if (placed) runScore(call.placement, locator, method, image, trace);
}

}  // namespace orbelin
