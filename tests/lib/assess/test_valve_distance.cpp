// The aortic valve plane on the flow's line, from the outlines, and the
// gate's distance from it, on known rectangles.
#include "assess/valve_distance.h"
#include "support/call.h"
#include "support/structures.h"

#include <gtest/gtest.h>

namespace {

using namespace orbelin_assess;
using orbelin_test::corners;
using orbelin_test::structuresOf;

// The flow runs down the column x = 50, from the tract's centre (50, 50).
const FlowDirection kDown{{50, 50}, {50, 150}, ""};

TEST(ValveDistance, WhereTheTractMeetsTheRoot) {
    const struct {
        const char* what;
        std::vector<orbelin_test::Structure> outlines;
        double along;  // from (50, 50) down
        const char* structures;
    } cases[] = {
        {"touching", {{3, corners(30, 30, 70, 70)}, {4, corners(20, 70, 80, 130)}}, 20.0,
         "where the outflow tract's outline meets the aortic root's"},
        {"a gap, halved", {{3, corners(30, 30, 70, 70)}, {4, corners(20, 80, 80, 130)}}, 25.0,
         "where the outflow tract's outline meets the aortic root's"},
        {"an overlap, halved", {{3, corners(30, 30, 70, 74)}, {4, corners(20, 66, 80, 130)}}, 20.0,
         "where the outflow tract's outline meets the aortic root's"},
        // The root's near edge alone, as for the wall-line and septum ways.
        {"no tract", {{4, corners(20, 70, 80, 130)}}, 20.0, "the aortic root's ventricular end"},
        // A tract beside the flow's line gives no end on it.
        {"a tract off the line", {{3, corners(100, 30, 140, 70)}, {4, corners(20, 76, 80, 130)}}, 26.0,
         "the aortic root's ventricular end"},
        // A tract outlined as a line along the flow: its points on the line count.
        {"a tract along the line", {{3, {{50, 30}, {50, 70}}}, {4, corners(20, 76, 80, 130)}}, 23.0,
         "where the outflow tract's outline meets the aortic root's"},
    };
    for (const auto& c : cases) {
        const auto v = valvePlane(structuresOf(c.outlines), kDown);
        ASSERT_TRUE(v) << c.what;
        EXPECT_DOUBLE_EQ(v->along, c.along) << c.what;
        EXPECT_STREQ(v->structures, c.structures) << c.what;
    }
    // Not measured: no root, or a root the line misses.
    EXPECT_FALSE(valvePlane(structuresOf({{3, corners(30, 30, 70, 70)}}), kDown));
    EXPECT_FALSE(valvePlane(structuresOf({{3, corners(30, 30, 70, 70)}, {4, corners(100, 70, 140, 130)}}), kDown));
}

TEST(ValveDistance, SignedAlongTheFlowAndJudgedAgainstTheBand) {
    const ValvePlane v{20.0, ""};
    EXPECT_DOUBLE_EQ(valveDistance(v, kDown, {50, 62}), 8.0);   // before the valve: ventricular side
    EXPECT_DOUBLE_EQ(valveDistance(v, kDown, {90, 62}), 8.0);   // off the axis: square to the flow
    EXPECT_DOUBLE_EQ(valveDistance(v, kDown, {50, 73}), -3.0);  // past it
    const FlowDirection slanted{{0, 0}, {30, 40}, ""};          // along (0.6, 0.8)
    EXPECT_DOUBLE_EQ(valveDistance(ValvePlane{10.0, ""}, slanted, {3, 4}), 5.0);

    // The guideline's 5 to 10 mm, widened by half the sample volume.
    const struct {
        double mm, gateLengthMm;
        bool within;
    } band[] = {{7.5, 4, true},  {3.0, 4, true},   {2.99, 4, false}, {12.0, 4, true}, {12.01, 4, false},
                {-0.5, 4, false}, {3.4, 3, false}, {3.5, 3, true},   {12.5, 5, true}, {12.6, 5, false}};
    for (const auto& b : band) EXPECT_EQ(withinValveBand(b.mm, b.gateLengthMm), b.within) << b.mm;
}

}  // namespace
