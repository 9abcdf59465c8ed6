// The edge term at the contrasts where its steps meet, and in the precision
// it is promised in: bits, not a tolerance.
#include "confidence/image_score_terms.h"
#include "support/labels.h"

#include <gtest/gtest.h>

using namespace orbelin;
using namespace orbelin_test;

TEST(EdgeTermSteps, EachStepStartsAtItsBoundAndIsFormedInDouble) {
    const struct {
        int32_t label;
        float contrast, want;
        const char* what;
    } cases[] = {
        {kMv, 39.99999f, 0.3f, "below 40: the lowest step"},
        {kMv, 40.0f, 0.5f, "40 starts the middle step: 0.01 c + 0.1"},
        {kMv, 70.0f, 0.7f, "70 starts the top step: 0.01 c"},
        {kAorticWall, 20.0f, 0.5f, "the wall's middle step starts at 20: 0.015 c + 0.2"},
        // 0.015 c + 0.2 in single precision would give 0x1.05aee6p-1.
        {kAorticWall, 0x1.4bd70cp+4f, 0x1.05aee8p-1f, "the wall's middle step in double precision"},
        {kAorticWall, 65.0f, 1.0f, "65 starts the wall's top step"},
    };
    for (const auto& c : cases) EXPECT_EQ(edgeTerm(c.label, c.contrast), c.want) << c.what;
}
