#include "placement_b/outline_crossing.h"

#include "core/crossing_regions.h"
#include "core/drawable_segment.h"

#include <opencv2/imgproc.hpp>

#include <climits>

namespace orbelin {

void outlineCrossing(cv::Mat mask, const cv::Point& from, const cv::Point& to,
                     std::vector<cv::Point> outline, cv::Point& result) {
    result = cv::Point(0, 0);
    if (!insideDrawingBound(outline, mask.cols, mask.rows)) return;
    cv::Mat lineLayer = mask.clone(), outlineLayer = mask.clone();
    const std::vector<std::vector<cv::Point>> outlines{std::move(outline)};
    cv::line(lineLayer, from, to, cv::Scalar(kLayerValue), kLayerThickness, cv::LINE_8, 0);
    cv::drawContours(outlineLayer, outlines, -1, cv::Scalar(kLayerValue), kLayerThickness,
                     cv::LINE_8, cv::noArray(), INT_MAX, cv::Point(0, 0));
    const std::vector<cv::Point> centres = crossingRegionCentres(lineLayer, outlineLayer);
    if (centres.size() != 2) return;
    result = centres[0].y <= centres[1].y ? centres[0] : centres[1];
}

}  // namespace orbelin
