// Method A's wall way: the gate on the aortic sinus wall's line, each step in
// the precision it is defined in.
#include "placement_a/wall_line_position.h"

#include <gtest/gtest.h>

#include <iterator>

using namespace orbelin;

TEST(WallLinePosition, WorkedPosition) {
    EXPECT_EQ(wallLinePosition(0.5f, 100.0f, {300.0f, 200.0f}, 0.03125f), cv::Point(470, 335));
}

TEST(WallLinePosition, EachStepInItsOwnPrecision) {
    // Inexact values, worked step by step in the precisions the position is
    // defined in (m, the product m·k and s − 2 single; K, Q1 and D double, D
    // then single; sqrtf; the division double; y single).
    struct Case {
        float k, b;
        cv::Point2f centre;
        float spacing;
        cv::Point gate;
    };
    const Case cases[] = {
        // n = 42, m = -662, K = 1.11147964, Q1 = 3552470.99, m·k − cx = -762.2323,
        // D = 4529497.5, s = 2128.2617, (s − 2) / K = 1913.00105.
        {0.33388567f, -35.269043f, {541.2f, 626.77f}, 0.019f, {1913, 603}},
        // D left in double, its root taken in double, or the division in
        // single precision would give (1153, -213) here.
        {-0.41074422f, 260.31958f, {251.14185f, 127.07936f}, 0.02f, {1152, -212}},
        // K or Q1 in single precision, or the division, would give (1451, -726).
        {-0.48603314f, -21.18501f, {423.6319f, 406.25266f}, 0.02f, {1450, -725}},
        // n = 25, m = -619, K = 1.21808901, Q1 = 948286.416, m·k − cx = -559.273
        // (-559.27302 in double), D = 1467883.5, s = 1211.5624, (s − 2) / K =
        // 992.999995. m·k − cx in double (D = 1467883.6) or the root of D
        // taken in double and rounded to single (s = 1211.5625) would give (993, 389).
        {0.467f, -74.2f, {270.2f, 545.1f}, 0.03125f, {992, 389}},
    };
    for (size_t row = 0; row < std::size(cases); ++row) {
        const Case& c = cases[row];
        EXPECT_EQ(wallLinePosition(c.k, c.b, c.centre, c.spacing), c.gate) << "row " << row;
    }
}

TEST(WallLinePosition, NoPositionWithoutAGateDistance) {
    EXPECT_FALSE(wallLinePosition(0.5f, 100.0f, {300.0f, 200.0f}, 0.0f));
    EXPECT_FALSE(wallLinePosition(0.5f, 3e9f, {300.0f, 200.0f}, 0.03125f));
}
