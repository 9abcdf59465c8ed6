// An outline grown, shrunk and shifted by one pixel, as --sensitivity
// changes each structure: the pixels it then covers, at the frame's edges
// and for a band too thin to survive shrinking.
#include "gate/running/outline_sensitivity.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <vector>

namespace orbelin_gate {
namespace {

const cv::Size kFrame(40, 30);

// The pixels an outline covers, filled: what a label map of it would hold.
cv::Rect coveredBox(const std::vector<OutlinePoint>& outline) {
    std::vector<cv::Point> polygon;
    for (const OutlinePoint& p : outline) polygon.emplace_back(p.x, p.y);
    cv::Mat mask = cv::Mat::zeros(kFrame, CV_8U);
    cv::fillPoly(mask, std::vector<std::vector<cv::Point>>{polygon}, 255);
    cv::Rect box = cv::boundingRect(mask);
    EXPECT_EQ(cv::countNonZero(mask), box.area()) << "not a filled rectangle";
    return box;
}

// The corners of the rectangle of pixels from (x0, y0) to (x1, y1), both in.
std::vector<OutlinePoint> rectangle(int x0, int y0, int x1, int y1) {
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

TEST(OutlineChange, EachChangeMovesEveryEdgeByOnePixel) {
    struct Case {
        const char* what;
        std::vector<OutlinePoint> outline;
        OutlineChange change;
        cv::Rect covered;
    };
    const std::vector<Case> cases = {
        {"grown", rectangle(10, 10, 14, 16), OutlineChange::Grown, {9, 9, 7, 9}},
        {"shrunk", rectangle(10, 10, 14, 16), OutlineChange::Shrunk, {11, 11, 3, 5}},
        {"shifted left", rectangle(10, 10, 14, 16), OutlineChange::ShiftedLeft, {9, 10, 5, 7}},
        {"shifted right", rectangle(10, 10, 14, 16), OutlineChange::ShiftedRight, {11, 10, 5, 7}},
        {"shifted up", rectangle(10, 10, 14, 16), OutlineChange::ShiftedUp, {10, 9, 5, 7}},
        {"shifted down", rectangle(10, 10, 14, 16), OutlineChange::ShiftedDown, {10, 11, 5, 7}},
        // At the frame's corner: growing stops at the edge, shrinking takes
        // the edge's pixels as any other, shifting out of it cuts a row.
        {"grown in the corner", rectangle(0, 0, 4, 4), OutlineChange::Grown, {0, 0, 6, 6}},
        {"shrunk in the corner", rectangle(0, 0, 4, 4), OutlineChange::Shrunk, {1, 1, 3, 3}},
        {"shifted out of the frame", rectangle(0, 0, 4, 4), OutlineChange::ShiftedUp, {0, 0, 5, 4}},
        {"grown at the far corner", rectangle(35, 25, 39, 29), OutlineChange::Grown, {34, 24, 6, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(coveredBox(changedOutline(c.outline, c.change, kFrame)), c.covered);
    }
}

TEST(OutlineChange, ShrinkingABandTwoPixelsThickLeavesNothing) {
    EXPECT_TRUE(changedOutline(rectangle(5, 5, 30, 6), OutlineChange::Shrunk, kFrame).empty());
    EXPECT_FALSE(changedOutline(rectangle(5, 5, 30, 7), OutlineChange::Shrunk, kFrame).empty());
}

TEST(OutlineChange, ShrinkingKeepsTheLargerPartOfWhatItSplits) {
    // Two squares joined by a one-pixel neck: the neck goes, the larger stays.
    const std::vector<OutlinePoint> dumbbell = {{2, 2},   {8, 2},   {8, 5}, {12, 5}, {12, 1}, {22, 1},
                                                {22, 11}, {12, 11}, {12, 6}, {8, 6},  {8, 9},  {2, 9}};
    EXPECT_EQ(coveredBox(changedOutline(dumbbell, OutlineChange::Shrunk, kFrame)), cv::Rect(13, 2, 9, 9));
}

}  // namespace
}  // namespace orbelin_gate
