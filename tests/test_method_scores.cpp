#include "entry/gate_locator.h"

#include <gtest/gtest.h>

using namespace orbelin;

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

}  // namespace

TEST(ScoreMethodA, WorkedScores) {
    EXPECT_FLOAT_EQ(after(true, {3, 4, 9}).scoreMethodA(1.0f, allOnes({3, 4, 9})), 1.0f);
    EXPECT_FLOAT_EQ(after(true, {3, 5, 9}).scoreMethodA(1.0f, allOnes({3, 5, 9})), 1.07f);
    EXPECT_FLOAT_EQ(after(true, {1, 2, 3, 4}).scoreMethodA(0.9f, {{1, 0.5f}, {2, 0.9f}, {3, 1.0f}, {4, 0.0f}}),
                    0.62f);
    EXPECT_FLOAT_EQ(after(true, {1, 3, 4, 9}).scoreMethodA(0.0f, allOnes({1, 3, 4, 9})), 0.7f);
    EXPECT_FLOAT_EQ(after(true, {1, 2, 4, 9}).scoreMethodA(0.8f, allOnes({1, 2, 4, 9})),
                    0.7f * 0.75f + 0.3f * 0.8f);
    EXPECT_FLOAT_EQ(after(true, {1, 2, 4, 5, 9}).scoreMethodA(0.0f, allOnes({1, 2, 4, 5, 9})), 0.63f);
    // Seven structures of the last table pass a sum of 1 and are capped.
    const std::vector<int32_t> seven = {1, 2, 4, 5, 7, 8, 9};
    EXPECT_FLOAT_EQ(after(true, seven).scoreMethodA(0.5f, allOnes(seven)), 0.85f);
}

TEST(ScoreMethodA, ZeroWithoutItsPlacement) {
    EXPECT_EQ(after(false, {3, 4, 9}).scoreMethodA(1.0f, allOnes({3, 4, 9})), 0.0f);
    EXPECT_EQ(after(true, {3, 4}).scoreMethodA(1.0f, allOnes({3, 4})), 0.0f);
    // A label without a score counts as 0, and the caller's map is not changed.
    ScoreMap partial{{3, 1.0f}};
    EXPECT_FLOAT_EQ(after(true, {3, 4, 9}).scoreMethodA(0.0f, partial), 0.21f);
    EXPECT_EQ(partial.size(), 1u);
}

TEST(ScoreMethodB, WorkedScores) {
    EXPECT_FLOAT_EQ(after(false, {3, 4, 6}).scoreMethodB(0.9f, {{3, 0.8f}, {4, 0.6f}, {6, 0.5f}}), 0.704f);
    EXPECT_FLOAT_EQ(after(false, {2, 4, 6}).scoreMethodB(0.9f, allOnes({2, 4, 6})), 1.04f);
    EXPECT_FLOAT_EQ(
        after(false, {6, 2, 3, 4}).scoreMethodB(0.95f, {{6, 0.5f}, {2, 0.9f}, {3, 0.8f}, {4, 0.6f}}), 0.719f);
    EXPECT_FLOAT_EQ(after(false, {6, 2, 3, 4}).scoreMethodB(0.95f, allOnes({6, 2, 3, 4})), 0.985f);
    EXPECT_FLOAT_EQ(after(false, {2, 4, 6, 7}).scoreMethodB(0.8f, allOnes({2, 4, 6, 7})), 0.24f);
    EXPECT_EQ(after(false, {3, 4, 6, 7, 8}).scoreMethodB(0.9f, allOnes({3, 4, 6, 7, 8})), 0.0f);
    EXPECT_EQ(after(true, {3, 4, 6}).scoreMethodB(0.9f, allOnes({3, 4, 6})), 0.0f);
}

TEST(WeightedSum, GoesBackToSinglePrecisionAfterEveryAddition) {
    // Three records of 0.1 × 0.4: summed in float after every addition the sum
    // is 0.12f; summed in double and rounded once it would be 0.120000005f.
    const float score = after(false, {9, 9, 9}).scoreMethodB(0.0f, {{9, 0.1f}});
    EXPECT_EQ(score, static_cast<float>(0.7 * static_cast<double>(0.12f)));
    EXPECT_NE(score, static_cast<float>(0.7 * static_cast<double>(0.120000005f)));
}
