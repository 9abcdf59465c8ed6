#include "gate/common/input_error.h"
#include "gate/common/label_ids.h"
#include "gate/inputs/image_header.h"
#include "gate/inputs/label_regions.h"
#include "gate/inputs/structures_input.h"

#include <opencv2/imgcodecs.hpp>

#include <array>

namespace orbelin_gate {

namespace {

constexpr int kLabelValues = 256;

std::string sizeMismatch(const std::string& path, cv::Size map, cv::Size frame) {
    return "label map '" + path + "' is " + std::to_string(map.width) + "x" + std::to_string(map.height) +
           " but the frame is " + std::to_string(frame.width) + "x" + std::to_string(frame.height);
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

    // Only a limit raised past what OpenCV itself decodes comes near it.
    if (labelMap.total() >= kMostLabelPixels)
        throw InputError("label map '" + path + "' has " + std::to_string(labelMap.total()) +
                         " pixels, more than this tool splits into structures (" +
                         std::to_string(kMostLabelPixels - 1) + ")");
    FrameStructures out = structuresOfLabels(labelMap);
    std::array<bool, kLabelValues> present{};
    for (const SegmentRecord& r : out.records) present[static_cast<size_t>(r.label)] = true;
    out.facts = labelFacts(present);
    return out;
}

}  // namespace orbelin_gate
