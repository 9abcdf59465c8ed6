#pragma once
// Builds calls of OrbelinPostProcess from structures described as point lists.
#include "orbelin.h"

#include <opencv2/core.hpp>

#include <cstdint>
#include <vector>

namespace orbelin_test {

struct Structure {
    int32_t label;
    std::vector<cv::Point> points;
};

// A GatePlacement with values no call writes, to see what a call changed.
inline GatePlacement untouchedPlacement() { return GatePlacement{-7777, -8888, -9.5f}; }

inline bool samePlacement(const GatePlacement& a, const GatePlacement& b) {
    return a.x == b.x && a.y == b.y && a.score == b.score;  // score compared to the bit here
}

// The corners of the upright rectangle with opposite corners (x0, y0) and (x1, y1).
inline std::vector<cv::Point> corners(int x0, int y0, int x1, int y1) {
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

// Every pixel of the boundary of that rectangle, clockwise from (x0, y0).
inline std::vector<cv::Point> denseRectangle(int x0, int y0, int x1, int y1) {
    std::vector<cv::Point> p;
    for (int x = x0; x < x1; ++x) p.emplace_back(x, y0);
    for (int y = y0; y < y1; ++y) p.emplace_back(x1, y);
    for (int x = x1; x > x0; --x) p.emplace_back(x, y1);
    for (int y = y1; y > y0; --y) p.emplace_back(x0, y);
    return p;
}

// The corners of a rectangle of the given size around `centre`, turned by
// `degrees`, rounded to pixels.
std::vector<cv::Point> rotatedRectangle(cv::Point2f centre, cv::Size2f size, float degrees);

struct Call {
    cv::Mat frame = cv::Mat(320, 320, CV_8UC3, cv::Scalar(40, 40, 40));
    double pixelSpacing = 0.05;
    std::vector<Structure> structures;

    // Calls the exported function; `placement` receives the result.
    bool run(GatePlacement& placement) const;
};

}  // namespace orbelin_test
