#pragma once
// The shape both method scores share: a single-precision weighted sum of the
// per-structure image scores, combined with the structure-set confidence.
#include "orbelin.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

namespace orbelin {

// Adds score × weight to sum: a non-zero weight's term is formed and added in
// double precision, a zero weight's in single precision; the sum is single
// precision after every addition.
inline float addWeighted(float sum, float score, double weight) {
    if (weight == 0.0) return sum + score * 0.0f;
    return static_cast<float>(static_cast<double>(sum) + static_cast<double>(score) * weight);
}

inline float capAtOne(float value) { return value > 1.0f ? 1.0f : value; }

// 0.7 × weighted sum + 0.3 × structure-set confidence, in double precision.
inline float combineScore(float weightedSum, float confidence) {
    constexpr double kImageShare = 0.7;
    constexpr double kStructureSetShare = 0.3;
    return static_cast<float>(kImageShare * static_cast<double>(weightedSum) +
                              kStructureSetShare * static_cast<double>(confidence));
}

// The weighted sum over the first `count` records, record by record: a label
// that occurs twice counts twice, and a label without a score counts as 0.
template <typename WeightOf>
float weightedSum(const std::vector<int32_t>& labels, int32_t count,
                  std::map<int32_t, float>& scores, WeightOf weightOf) {
    float sum = 0.0f;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t label = labels[static_cast<size_t>(i)];
        sum = addWeighted(sum, scores[label], weightOf(label));
    }
    return sum;
}

// Weight of a structure among exactly three, the same for both methods: the
// outflow tract and the aortic sinus wall 0.3, every other structure 0.4.
inline double threeStructureWeight(int32_t label) {
    return label == ORBELIN_LABEL_LV_OUTFLOW_TRACT || label == ORBELIN_LABEL_AORTIC_SINUS_OUTER_WALL
               ? 0.3
               : 0.4;
}

}  // namespace orbelin
