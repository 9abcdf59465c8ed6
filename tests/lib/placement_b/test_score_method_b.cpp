// Method B's score from worked structure sets and image scores, and the
// weighted sum both methods take.
#include "support/labels.h"
#include "support/same_bits.h"
#include "support/score_cases.h"

#include <gtest/gtest.h>

using namespace orbelin;
using namespace orbelin_test;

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
        EXPECT_SAME_BITS(locatorAfter(false, w.labels).scoreMethodB(w.confidence, scoresOf(w)), w.expected) << "row " << row;
    }
    const std::vector<int32_t> three = {kLvot, kAorticWall, kAntSeptum};
    EXPECT_EQ(locatorAfter(true, three).scoreMethodB(0.9f, allOnes(three)), 0.0f);
}

TEST(WeightedSum, GoesBackToSinglePrecisionAfterEveryAddition) {
    // Three records of 0.1 × 0.4: summed in float after every addition the sum
    // is 0.12f; summed in double and rounded once it would be 0.120000005f.
    const float score = locatorAfter(false, {kMv, kMv, kMv}).scoreMethodB(0.0f, {{kMv, 0.1f}});
    EXPECT_EQ(score, static_cast<float>(0.7 * static_cast<double>(0.12f)));
    EXPECT_NE(score, static_cast<float>(0.7 * static_cast<double>(0.120000005f)));
}
