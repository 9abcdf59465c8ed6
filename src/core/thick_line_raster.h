#pragma once
// The pixels that cv::line(image, from, to, value, 2, cv::LINE_8, 0) sets in an
// 8-bit image of a frame's size, computed for any part of that frame alone.
//
// OpenCV draws such a line as a convex polygon one pixel to each side, filled
// row by row, with its four edges drawn as lines and a cap of radius one on
// each end. Each edge is clipped to the image before it is stepped along, and
// the stepping starts from the clipped end, so an edge drawn into a smaller
// image sets other pixels where that image's border cuts it. Here every
// clipping decision is taken against the frame and only the wanted pixels are
// written, so a window of the frame holds exactly what the frame would.
#include <opencv2/core/mat.hpp>

#include <cstdint>
#include <utility>
#include <vector>

namespace orbelin {

// The smallest rectangle holding every pixel the line sets in the frame; empty
// when it sets none.
cv::Rect thickLineBounds(cv::Size frame, cv::Point from, cv::Point to);

// Sets to `value` every pixel of `window` that the line sets in the frame.
// `window` is a CV_8UC1 image whose top left pixel is pixel `origin` of the
// frame; its pixels outside the frame are never written.
void drawThickLine(cv::Mat& window, cv::Point origin, cv::Size frame, cv::Point from, cv::Point to,
                   uint8_t value);

// The columns a drawing spans in each row of `area` (a part of the frame):
// from its first to its last set pixel there.
class RowExtents {
public:
    explicit RowExtents(const cv::Rect& area);

    const cv::Rect& area() const { return area_; }
    bool spans(int y) const { return first(y) <= last(y); }
    int first(int y) const { return columns_[static_cast<size_t>(y - area_.y)].first; }
    int last(int y) const { return columns_[static_cast<size_t>(y - area_.y)].second; }

    // Widens row y's extent to hold columns x1 to x2 (all inside the area).
    void run(int64_t y, int64_t x1, int64_t x2);

private:
    cv::Rect area_;
    // Per row its first and last column: one block for both.
    std::vector<std::pair<int, int>> columns_;
};

// The line's extents in each row of `area` (cut to the frame).
RowExtents thickLineExtents(cv::Size frame, const cv::Rect& area, cv::Point from, cv::Point to);

// The smallest rectangle holding the columns both extents span, row by row:
// every pixel both drawings set lies in it. Empty when they share none.
cv::Rect sharedExtent(const RowExtents& a, const RowExtents& b);

// The same for a closed outline drawn by cv::drawContours with thickness 2
// and LINE_8: a line from each point to the next and from the last to the
// first. An empty outline sets no pixel.
cv::Rect thickOutlineBounds(cv::Size frame, const std::vector<cv::Point>& outline);
RowExtents thickOutlineExtents(cv::Size frame, const cv::Rect& area,
                               const std::vector<cv::Point>& outline);
void drawThickOutline(cv::Mat& window, cv::Point origin, cv::Size frame,
                      const std::vector<cv::Point>& outline, uint8_t value);

}  // namespace orbelin
