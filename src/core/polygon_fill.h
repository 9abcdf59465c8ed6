#pragma once
// Filled polygons drawn exactly as cv::drawContours draws one contour with
// cv::FILLED and cv::LINE_8 (or cv::fillPoly with shift 0 does): the outline's
// 8-connected segments and every pixel whose centre the even-odd scan finds
// inside, in OpenCV's fixed-point arithmetic, without its per-segment setup.
#include <opencv2/core/mat.hpp>

#include <cstdint>
#include <vector>

namespace orbelin {

// A polygon edge as the even-odd scan steps it: rows from y0 up to, not
// including, y1, with x on row y0 and its change per row in 16.16 fixed point.
struct PolygonEdge {
    int y0, y1;
    int64_t x, dx;
};

// The edge lists and row buffers of polygon fills, for a caller that fills
// several polygons in one call: each fill reuses the room the last one grew.
struct PolygonFillScratch {
    // The crossings of edges spanning one row, grouped by row.
    std::vector<int64_t> oneRowCrossings;
    std::vector<int> oneRowCounts, oneRowStarts;
    // Edges spanning more rows, and the crossings of one row.
    std::vector<PolygonEdge> edges, byTopRow;
    std::vector<int> topRowStarts;
    std::vector<const PolygonEdge*> active;
    std::vector<int64_t> rowCrossings;
};

// Draws the closed polygon through `points` (shifted by `offset`) filled with
// `value` into the CV_8UC1 `canvas`. Every shifted point must lie inside the
// canvas; throws otherwise.
void fillPolygon(cv::Mat& canvas, const std::vector<cv::Point>& points, cv::Point offset, uint8_t value);
void fillPolygon(cv::Mat& canvas, const std::vector<cv::Point>& points, cv::Point offset, uint8_t value,
                 PolygonFillScratch& scratch);

}  // namespace orbelin
