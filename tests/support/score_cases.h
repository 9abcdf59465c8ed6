#pragma once
// Score cases: a working object as a method left it, and the image scores a
// case gives every structure.
#include "entry/gate_locator.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace orbelin_test {

inline orbelin::GateLocator locatorAfter(bool methodA, std::vector<int32_t> labels) {
    orbelin::GateLocator g;
    g.methodAActive = methodA;
    g.methodBActive = !methodA;
    g.structureCount = static_cast<int32_t>(labels.size());
    g.labels = std::move(labels);
    return g;
}

inline orbelin::ScoreMap allOnes(const std::vector<int32_t>& labels) {
    orbelin::ScoreMap m;
    for (int32_t l : labels) m[l] = 1.0f;
    return m;
}

struct Worked {
    std::vector<int32_t> labels;
    float confidence;
    orbelin::ScoreMap scores;  // empty: every label scores 1
    float expected;
};

inline orbelin::ScoreMap scoresOf(const Worked& w) { return w.scores.empty() ? allOnes(w.labels) : w.scores; }

}  // namespace orbelin_test
