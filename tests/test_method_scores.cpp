#include "entry/gate_locator.h"
#include "support/labels.h"
#include "support/same_bits.h"

#include <gtest/gtest.h>

using namespace orbelin;
using namespace orbelin_test;

namespace {

GateLocator after(bool methodA, std::vector<int32_t> labels) {
    GateLocator g;
    g.methodAActive = methodA;
    g.methodBActive = !methodA;
    g.structureCount = static_cast<int32_t>(labels.size());
    g.labels = std::move(labels);
    return g;
}

ScoreMap allOnes(const std::vector<int32_t>& labels) {
    ScoreMap m;
    for (int32_t l : labels) m[l] = 1.0f;
    return m;
}

struct Worked {
    std::vector<int32_t> labels;
    float confidence;
    ScoreMap scores;  // empty: every label scores 1
    float expected;
};

ScoreMap scoresOf(const Worked& w) { return w.scores.empty() ? allOnes(w.labels) : w.scores; }

}  // namespace

TEST(ScoreMethodA, WorkedScores) {
    const std::vector<Worked> cases = {
        {{kLvot, kAorticWall, kMv}, 1.0f, {}, 1.0f},
        {{kLvot, kIas, kMv}, 1.0f, {}, 1.07f},
        {{kIvs, kAml, kLvot, kAorticWall}, 0.9f,
         {{kIvs, 0.5f}, {kAml, 0.9f}, {kLvot, 1.0f}, {kAorticWall, 0.0f}}, 0.62f},
        {{kIvs, kLvot, kAorticWall, kMv}, 0.0f, {}, 0.7f},
        {{kIvs, kAml, kAorticWall, kMv}, 0.8f, {}, 0.765f},  // 0.7 × 0.75 + 0.3 × 0.8
        {{kIvs, kAml, kAorticWall, kIas, kMv}, 0.0f, {}, 0.63f},
        // Seven structures of the last table pass a sum of 1 and are capped.
        {{kIvs, kAml, kAorticWall, kIas, kLvAntWall, kLaAntWall, kMv}, 0.5f, {}, 0.85f},
    };
    for (size_t row = 0; row < cases.size(); ++row) {
        const Worked& w = cases[row];
        EXPECT_SAME_BITS(after(true, w.labels).scoreMethodA(w.confidence, scoresOf(w)), w.expected) << "row " << row;
    }
}

TEST(ScoreMethodA, ZeroWithoutItsPlacement) {
    const std::vector<int32_t> three = {kLvot, kAorticWall, kMv};
    EXPECT_EQ(after(false, three).scoreMethodA(1.0f, allOnes(three)), 0.0f);
    EXPECT_EQ(after(true, {kLvot, kAorticWall}).scoreMethodA(1.0f, allOnes({kLvot, kAorticWall})), 0.0f);
    // A label without a score counts as 0, and the caller's map is not changed.
    // The sum 0.3 goes back to single precision (0.300000012) before 0.7 × it.
    ScoreMap partial{{kLvot, 1.0f}};
    EXPECT_SAME_BITS(after(true, three).scoreMethodA(0.0f, partial), 0.21000001f);
    EXPECT_EQ(partial.size(), 1u);
}

TEST(ScoreMethodB, WorkedScores) {
    const std::vector<Worked> cases = {
        {{kLvot, kAorticWall, kAntSeptum}, 0.9f,
         {{kLvot, 0.8f}, {kAorticWall, 0.6f}, {kAntSeptum, 0.5f}}, 0.704f},
        {{kAml, kAorticWall, kAntSeptum}, 0.9f, {}, 1.04f},
        {{kAntSeptum, kAml, kLvot, kAorticWall}, 0.95f,
         {{kAntSeptum, 0.5f}, {kAml, 0.9f}, {kLvot, 0.8f}, {kAorticWall, 0.6f}}, 0.719f},
        {{kAntSeptum, kAml, kLvot, kAorticWall}, 0.95f, {}, 0.985f},
        // The labels test fails: 0.3 × 0.8f, the confidence widened as stored.
        {{kAml, kAorticWall, kAntSeptum, kLvAntWall}, 0.8f, {}, 0.24000001f},
        {{kLvot, kAorticWall, kAntSeptum, kLvAntWall, kLaAntWall}, 0.9f, {}, 0.0f},
    };
    for (size_t row = 0; row < cases.size(); ++row) {
        const Worked& w = cases[row];
        EXPECT_SAME_BITS(after(false, w.labels).scoreMethodB(w.confidence, scoresOf(w)), w.expected) << "row " << row;
    }
    const std::vector<int32_t> three = {kLvot, kAorticWall, kAntSeptum};
    EXPECT_EQ(after(true, three).scoreMethodB(0.9f, allOnes(three)), 0.0f);
}

TEST(WeightedSum, GoesBackToSinglePrecisionAfterEveryAddition) {
    // Three records of 0.1 × 0.4: summed in float after every addition the sum
    // is 0.12f; summed in double and rounded once it would be 0.120000005f.
    const float score = after(false, {kMv, kMv, kMv}).scoreMethodB(0.0f, {{kMv, 0.1f}});
    EXPECT_EQ(score, static_cast<float>(0.7 * static_cast<double>(0.12f)));
    EXPECT_NE(score, static_cast<float>(0.7 * static_cast<double>(0.120000005f)));
}
