#include "confidence/image_score_terms.h"

#include "core/weighted_score.h"
#include "entry/structure_table.h"

namespace orbelin {

float interiorTerm(int32_t label, float r) {
    const double rd = r;
    constexpr double kLow = 0.3, kHigh = 0.6;
    if (label == kOutflowTract) return static_cast<float>(2.0 * (0.1 / rd));
    if (label == kAorticSinusWall) {
        const double base = 2.0 * (0.1 / rd);
        if (rd < kLow) return static_cast<float>(base);
        if (rd < kHigh) return static_cast<float>(base + 0.2);
        return static_cast<float>(base + 0.1);
    }
    if (rd < kLow) return r;
    if (rd < kHigh) return static_cast<float>(rd + 0.2);
    return static_cast<float>(rd + 0.3);
}

float edgeTerm(int32_t label, float c) {
    const double cd = c;
    if (label == kAorticSinusWall) {
        if (c < 20.0f) return 0.3f;
        if (c < 65.0f) return static_cast<float>(0.015 * cd + 0.2);
        return 1.0f;
    }
    if (c < 40.0f) return 0.3f;
    if (c < 70.0f) return static_cast<float>(0.01 * cd + 0.1);
    return static_cast<float>(0.01 * cd);
}

float imageScore(float edge, float interior) {
    constexpr double kEdgeShare = 0.6, kInteriorShare = 0.4;
    return static_cast<float>(kEdgeShare * static_cast<double>(capAtOne(edge)) +
                              kInteriorShare * static_cast<double>(capAtOne(interior)));
}

}  // namespace orbelin
