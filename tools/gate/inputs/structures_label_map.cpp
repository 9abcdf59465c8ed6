#include "gate/common/input_error.h"
#include "gate/inputs/mask_outlines.h"
#include "gate/inputs/structures_input.h"

#include <opencv2/imgcodecs.hpp>

#include <array>

namespace orbelin_gate {

namespace {

constexpr int kLabelValues = 256;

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

    std::vector<LabelledMask> masks;
    for (int label = 1; label < kLabelValues; ++label)
        if (present[static_cast<size_t>(label)]) masks.push_back({label, labelMap == label});
    return structuresFromMasks(std::move(masks));
}

}  // namespace orbelin_gate
