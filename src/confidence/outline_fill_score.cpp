#include "confidence/structure_regions.h"
#include "core/min_area_rect.h"
#include "entry/gate_locator.h"

#include <opencv2/imgproc.hpp>

namespace orbelin {

float GateLocator::outlineFillScore(PointSet outline) const {
    const cv::RotatedRect rect = minAreaRectOf(outline);
    const float rectArea = rect.size.width * rect.size.height;

    // Only the part of the frame-sized canvas under the outline can be filled.
    const cv::Rect canvasArea =
        cv::boundingRect(outline) & cv::Rect(0, 0, imageWidth, imageHeight);
    int filled = 0;
    if (!canvasArea.empty()) {
        cv::Mat canvas = cv::Mat::zeros(canvasArea.size(), CV_8UC1);
        fillOutline(canvas, outline, canvasArea.tl(), 255);
        filled = cv::countNonZero(canvas);
    }
    const float fill = static_cast<float>(filled) / rectArea;

    float v;
    if (fill < 0.5f)
        v = 0.5f;
    else if (static_cast<double>(fill) < 0.8)
        v = fill;
    else
        v = static_cast<float>(static_cast<double>(fill) + 0.05);
    return v > 1.0f ? 1.0f : v;
}

}  // namespace orbelin
