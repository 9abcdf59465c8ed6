#include "placement_b/outline_crossing.h"

#include "core/crossing_regions.h"
#include "core/drawable_segment.h"
#include "core/thick_line_raster.h"

#include <opencv2/core.hpp>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace orbelin {

namespace {

// Whether a pixel of the mask passes the crossing level without being drawn
// on: its value doubled, or added to one drawn layer, exceeds the level only
// from kLayerValue up. Such a value has bit 6 or 7 set, so words of eight
// pixels without either are passed whole.
bool holdsCrossingLevel(const cv::Mat& mask) {
    constexpr uint64_t kHighBits = 0xC0C0C0C0C0C0C0C0ull;
    constexpr int kWord = 8;
    const auto passes = [](uint8_t v) { return v >= kLayerValue; };
    for (int y = 0; y < mask.rows; ++y) {
        const uint8_t* row = mask.ptr<uint8_t>(y);
        int x = 0;
        for (; x + kWord <= mask.cols; x += kWord) {
            uint64_t word;
            std::memcpy(&word, row + x, kWord);
            if ((word & kHighBits) != 0 && std::any_of(row + x, row + x + kWord, passes)) return true;
        }
        if (std::any_of(row + x, row + mask.cols, passes)) return true;
    }
    return false;
}

}  // namespace

void outlineCrossing(cv::Mat mask, const cv::Point& from, const cv::Point& to,
                     std::vector<cv::Point> outline, cv::Point& result) {
    result = cv::Point(0, 0);
    if (!insideDrawingBound(outline, mask.cols, mask.rows)) return;
    // OpenCV refuses to draw an empty outline, and so does the crossing.
    CV_Assert(mask.type() == CV_8UC1 && !outline.empty());
    // Below kLayerValue the mask adds no crossing pixel, so a region lies only
    // in the columns both drawings span, in the rows both reach; otherwise its
    // own pixels count too and the whole frame is needed.
    const cv::Size frame = mask.size();
    cv::Rect area(cv::Point(0, 0), frame);
    if (!holdsCrossingLevel(mask)) {
        const cv::Rect reach = thickLineBounds(frame, from, to) & thickOutlineBounds(frame, outline);
        area = sharedExtent(thickLineExtents(frame, reach, from, to),
                            thickOutlineExtents(frame, reach, outline));
    }
    if (area.empty()) return;
    cv::Mat lineLayer = mask(area).clone(), outlineLayer = mask(area).clone();
    drawThickLine(lineLayer, area.tl(), frame, from, to, kLayerValue);
    drawThickOutline(outlineLayer, area.tl(), frame, outline, kLayerValue);
    const std::vector<cv::Point> centres = crossingRegionCentres(lineLayer, outlineLayer, area.tl());
    if (centres.size() != 2) return;
    result = centres[0].y <= centres[1].y ? centres[0] : centres[1];
}

}  // namespace orbelin
