#include "gate/inputs/mask_outlines.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>

namespace orbelin_gate {

namespace {

// Eight-connected regions, the connectivity contour tracing follows.
constexpr int kConnectivity = 8;

std::vector<cv::Point> largestRegionOutline(const cv::Mat& mask, cv::Point offset) {
    cv::Mat regions, stats, centroids;
    const int count = cv::connectedComponentsWithStats(mask != 0, regions, stats, centroids, kConnectivity, CV_32S);
    int largest = 1;  // region 0 is the background
    for (int r = 2; r < count; ++r)
        if (stats.at<int>(r, cv::CC_STAT_AREA) > stats.at<int>(largest, cv::CC_STAT_AREA)) largest = r;
    std::vector<std::vector<cv::Point>> contours;
    cv::findContours(regions == largest, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE, offset);
    return contours.front();
}

}  // namespace

void appendOutline(FrameStructures& out, int label, const cv::Mat& mask, cv::Point offset) {
    const std::vector<cv::Point> outline = largestRegionOutline(mask, offset);
    SegmentRecord record{};
    record.label = label;
    record.pointCount = static_cast<int32_t>(outline.size());
    out.records.push_back(record);
    for (const cv::Point& p : outline) out.points.push_back(OutlinePoint{p.x, p.y});
}

FrameStructures structuresFromMasks(std::vector<LabelledMask> masks) {
    std::stable_sort(masks.begin(), masks.end(),
                     [](const LabelledMask& a, const LabelledMask& b) { return a.label < b.label; });
    FrameStructures out;
    for (const LabelledMask& m : masks) appendOutline(out, m.label, m.mask, {0, 0});
    return out;
}

}  // namespace orbelin_gate
