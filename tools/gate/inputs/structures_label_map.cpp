#include "gate/common/input_error.h"
#include "gate/common/label_ids.h"
#include "gate/inputs/structures_input.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <array>

namespace orbelin_gate {

namespace {

constexpr int kLabelValues = 256;
// Eight-connected regions, the connectivity contour tracing follows.
constexpr int kConnectivity = 8;

// The outer contour of the label's largest connected region, every pixel of it.
std::vector<cv::Point> largestRegionOutline(const cv::Mat& labelMap, int label) {
    const cv::Mat mask = labelMap == label;
    cv::Mat regions, stats, centroids;
    const int count = cv::connectedComponentsWithStats(mask, regions, stats, centroids, kConnectivity, CV_32S);
    int largest = 1;  // region 0 is the background
    for (int r = 2; r < count; ++r)
        if (stats.at<int>(r, cv::CC_STAT_AREA) > stats.at<int>(largest, cv::CC_STAT_AREA)) largest = r;
    std::vector<std::vector<cv::Point>> contours;
    cv::findContours(regions == largest, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE);
    return contours.front();
}

// What the values present say of the map: values that are no ids, and
// whether the map looks like label ids at all. A label map holds 0 and one
// id per structure, so more distinct values than there are structures (an
// echo frame), or values none of which is an id (a 0/255 mask), are a map
// of something else.
InputFacts labelFacts(const std::array<bool, kLabelValues>& present) {
    InputFacts facts;
    int values = 0;
    bool anyId = false;
    for (int label = 1; label < kLabelValues; ++label) {
        if (!present[static_cast<size_t>(label)]) continue;
        ++values;
        if (isLabelId(label))
            anyId = true;
        else
            facts.unknownLabels.insert(label);
    }
    facts.labelsNotIds = values > kLastLabelId || (values > 0 && !anyId);
    return facts;
}

}  // namespace

FrameStructures structuresFromLabelMap(const std::string& path, cv::Size frameSize) {
    const cv::Mat labelMap = cv::imread(path, cv::IMREAD_UNCHANGED);
    if (labelMap.empty()) throw InputError("cannot read '" + path + "' as an image");
    if (labelMap.type() != CV_8UC1)
        throw InputError("label map '" + path + "' is not a single-channel 8-bit image");
    if (labelMap.size() != frameSize)
        throw InputError("label map '" + path + "' is " + std::to_string(labelMap.cols) + "x" +
                         std::to_string(labelMap.rows) + " but the frame is " +
                         std::to_string(frameSize.width) + "x" + std::to_string(frameSize.height));

    std::array<bool, kLabelValues> present{};
    for (int y = 0; y < labelMap.rows; ++y) {
        const uint8_t* row = labelMap.ptr<uint8_t>(y);
        for (int x = 0; x < labelMap.cols; ++x) present[row[x]] = true;
    }

    FrameStructures out;
    out.facts = labelFacts(present);
    for (int label = 1; label < kLabelValues; ++label) {
        if (!present[static_cast<size_t>(label)]) continue;
        const std::vector<cv::Point> outline = largestRegionOutline(labelMap, label);
        SegmentRecord record{};
        record.label = label;
        record.pointCount = static_cast<int32_t>(outline.size());
        out.records.push_back(record);
        for (const cv::Point& p : outline) out.points.push_back(OutlinePoint{p.x, p.y});
    }
    return out;
}

}  // namespace orbelin_gate
