/*
 * Scores how fully an outline fills its minimum-area rectangle, floored at 0.5 and capped at 1;
 * one overload finds the rectangle, the other scores it.
 */
#include "core/min_area_rect.h"
#include "entry/gate_locator.h"

namespace orbelin {

float GateLocator::outlineFillScore(const PointSet& outline, int64_t filled) const {
    return outlineFillScore(minAreaRectOf(outline), filled);
}

float GateLocator::outlineFillScore(const cv::RotatedRect& rect, int64_t filled) const {
    const float rectArea = rect.size.width * rect.size.height;
    const float fill = static_cast<float>(filled) / rectArea;

    float v;
    // A fill of 0.7 stays 0.7, while 0.9 becomes 0.95.
    if (fill < 0.5f)
        v = 0.5f;
    else if (static_cast<double>(fill) < 0.8)
        v = fill;
    else
        v = static_cast<float>(static_cast<double>(fill) + 0.05);
    // A filled outline whose rectangle has zero area divides to infinity and ends here as 1.
    return v > 1.0f ? 1.0f : v;
}

}  // namespace orbelin
