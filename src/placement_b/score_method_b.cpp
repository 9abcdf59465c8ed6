#include "core/weighted_score.h"
#include "entry/contains_all.h"
#include "entry/gate_locator.h"

namespace orbelin {

namespace {

double fourStructureWeight(int32_t label) {
    switch (label) {
        case kOutflowTract: return 0.3;
        case kAorticSinusWall: return 0.3;
        case kBasalAnteriorSeptum: return 0.4;
        default: return 0.0;
    }
}

}  // namespace

float GateLocator::scoreMethodB(float confidence, ScoreMap scores) const {
    if (!methodBActive) return 0.0f;
    if (structureCount == 3)
        return combineScore(weightedSum(labels, structureCount, scores, threeStructureWeight),
                            confidence);
    if (structureCount != 4) return 0.0f;
    const bool complete = containsAll(
        labels, {kBasalAnteriorSeptum, kMitralLeafletAnterior, kOutflowTract, kAorticSinusWall},
        structureCount, 4);
    const float sum =
        complete ? weightedSum(labels, structureCount, scores, fourStructureWeight) : 0.0f;
    return combineScore(capAtOne(sum), confidence);
}

}  // namespace orbelin
