// Method A's score from worked structure sets and image scores.
#include "support/labels.h"
#include "support/same_bits.h"
#include "support/score_cases.h"

#include <gtest/gtest.h>

using namespace orbelin;
using namespace orbelin_test;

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
        EXPECT_SAME_BITS(locatorAfter(true, w.labels).scoreMethodA(w.confidence, scoresOf(w)), w.expected) << "row " << row;
    }
}

TEST(ScoreMethodA, ZeroWithoutItsPlacement) {
    const std::vector<int32_t> three = {kLvot, kAorticWall, kMv};
    EXPECT_EQ(locatorAfter(false, three).scoreMethodA(1.0f, allOnes(three)), 0.0f);
    EXPECT_EQ(locatorAfter(true, {kLvot, kAorticWall}).scoreMethodA(1.0f, allOnes({kLvot, kAorticWall})), 0.0f);
    // A label without a score counts as 0, and the caller's map is not changed.
    // The sum 0.3 goes back to single precision (0.300000012) before 0.7 × it.
    ScoreMap partial{{kLvot, 1.0f}};
    EXPECT_SAME_BITS(locatorAfter(true, three).scoreMethodA(0.0f, partial), 0.21000001f);
    EXPECT_EQ(partial.size(), 1u);
}
