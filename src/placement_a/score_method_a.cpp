#include "core/weighted_score.h"
#include "entry/contains_all.h"
#include "entry/gate_locator.h"

namespace orbelin {

namespace {

struct WeightTable {
    double septum, tract, wall, other;
};

// Tables for four or more structures, chosen by the first set present.
constexpr WeightTable kWithLeaflet{0.4, 0.3, 0.3, 0.0};      // 1, 2, 3 and 4
constexpr WeightTable kWithoutLeaflet{0.3, 0.4, 0.3, 0.0};   // 1, 3 and 4
constexpr WeightTable kOtherwise{0.15, 0.4, 0.3, 0.15};

double weightOf(const WeightTable& table, int32_t label) {
    switch (label) {
        case kBasalSeptum: return table.septum;
        case kOutflowTract: return table.tract;
        case kAorticSinusWall: return table.wall;
        default: return table.other;
    }
}

}  // namespace

float GateLocator::scoreMethodA(float confidence, ScoreMap scores) const {
    if (!methodAActive) return 0.0f;
    if (structureCount == 3)
        return combineScore(weightedSum(labels, structureCount, scores, threeStructureWeight),
                            confidence);
    if (structureCount < 4) return 0.0f;
    const WeightTable& table =
        containsAll(labels, {kBasalSeptum, kMitralLeafletAnterior, kOutflowTract, kAorticSinusWall},
                    structureCount, 4)
            ? kWithLeaflet
        : containsAll(labels, {kBasalSeptum, kOutflowTract, kAorticSinusWall}, structureCount, 3)
            ? kWithoutLeaflet
            : kOtherwise;
    const float sum = weightedSum(labels, structureCount, scores,
                                  [&table](int32_t label) { return weightOf(table, label); });
    return combineScore(capAtOne(sum), confidence);
}

}  // namespace orbelin
