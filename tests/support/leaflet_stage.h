#pragma once
// Method B's last stage on its leaflet route, worked by hand, for the library
// and for the reference alike. The exported call cannot place a gate on this
// route (its upright wall reaches too far outside the frame to be drawn), so
// the stage is run on its own with a hand-made upright wall rectangle.
#include <opencv2/core/types.hpp>

#include <vector>

namespace orbelin_test {

constexpr int kLeafletStageSide = 320;
constexpr float kLeafletStageSpacing = 0.02f;  // n = 40 pixels

// The leaflet's rectangle turns by 26.57 degrees. Its corner 1 is (40, 60), so
// the leaflet line is y = 0.5x + 40 (tM is 0.49999997); through corner 0,
// (35, 70), it would be y = 0.5x + 52.5.
inline std::vector<cv::Point> stageLeaflet() { return {{40, 60}, {100, 90}, {95, 100}, {35, 70}}; }

// The leaflet line meets this square's left side in a 3 × 3 block centred at
// (150, 114), the upper crossing (the line through corner 0 would meet it at
// (150, 127)).
inline std::vector<cv::Point> stageWall() { return {{150, 100}, {250, 100}, {250, 200}, {150, 200}}; }
constexpr int kStageCrossingX = 150, kStageCrossingY = 114;

// The wall rectangle and line handed to the stage: upright, so the leaflet
// route runs; the route reads neither.
inline cv::RotatedRect stageUprightWall() { return {cv::Point2f(200, 150), cv::Size2f(100, 100), 90.0f}; }
constexpr float kStageWallSlope = -2.0f, kStageWallIntercept = 550.0f;

struct LeafletCase {
    cv::Point q;     // the septum–wall crossing
    cv::Point gate;  // the position worked by hand from q and (150, 114)
};

// Both coordinate sums with the crossing odd, so that the midpoint's halving
// toward zero shows.
//  Q (101, 251): k = -137 / 49 = -2, midpoint (125, 182), kP = 0.5, bP = 119.5,
//    s = 0.4472136, x = trunc(125 - 17.888544) = 107, y = trunc(119.5 + 0.5 * 107) = 173.
//  Q (187, 3): k = 111 / -37 = -3, midpoint (168, 58), kP = 0.33333334, bP = 2,
//    s = 0.31622776, x = trunc(168 - 12.649111) = 155, y = trunc(2 + 155 / 3) = 53.
// Through corner 0 the first would give (107, 180).
inline std::vector<LeafletCase> leafletCases() { return {{{101, 251}, {107, 173}}, {{187, 3}, {155, 53}}}; }

}  // namespace orbelin_test
