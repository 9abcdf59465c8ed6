#include "gate/common/input_error.h"
#include "gate/inputs/image_header.h"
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

std::string sizeMismatch(const std::string& path, cv::Size map, cv::Size frame) {
    return "label map '" + path + "' is " + std::to_string(map.width) + "x" + std::to_string(map.height) +
           " but the frame is " + std::to_string(frame.width) + "x" + std::to_string(frame.height);
}

}  // namespace

FrameStructures structuresFromLabelMap(const std::string& path, cv::Size frameSize) {
    // The header's size first: a map that cannot fit the frame is never decoded.
    const cv::Size declared = checkedImageSize(path);
    if (declared != frameSize) throw InputError(sizeMismatch(path, declared, frameSize));
    cv::Mat labelMap;
    try {
        labelMap = cv::imread(path, cv::IMREAD_UNCHANGED);
    } catch (const cv::Exception& e) {
        throw InputError("cannot read '" + path + "' as an image: " + e.err);
    }
    if (labelMap.empty()) throw InputError("cannot read '" + path + "' as an image");
    if (labelMap.type() != CV_8UC1)
        throw InputError("label map '" + path + "' is not a single-channel 8-bit image");
    if (labelMap.size() != frameSize) throw InputError(sizeMismatch(path, labelMap.size(), frameSize));

    std::array<bool, kLabelValues> present{};
    for (int y = 0; y < labelMap.rows; ++y) {
        const uint8_t* row = labelMap.ptr<uint8_t>(y);
        for (int x = 0; x < labelMap.cols; ++x) present[row[x]] = true;
    }

    FrameStructures out;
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
