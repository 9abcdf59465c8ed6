#include "gate/common/input_error.h"
#include "gate/common/label_ids.h"
#include "gate/inputs/image_header.h"
#include "gate/inputs/mask_outlines.h"
#include "gate/inputs/structures_input.h"

#include <opencv2/imgcodecs.hpp>

#include <algorithm>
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

    // Where each value lies, in one pass: each is then traced within its own
    // box, one at a time, never a frame-sized mask for every value at once.
    std::array<bool, kLabelValues> present{};
    std::array<int, kLabelValues> left{}, right{}, top{}, bottom{};
    left.fill(labelMap.cols);
    top.fill(labelMap.rows);
    for (int y = 0; y < labelMap.rows; ++y) {
        const uint8_t* row = labelMap.ptr<uint8_t>(y);
        for (int x = 0; x < labelMap.cols; ++x) {
            const uint8_t v = row[x];
            present[v] = true;
            left[v] = std::min(left[v], x);
            right[v] = std::max(right[v], x);
            top[v] = std::min(top[v], y);
            bottom[v] = std::max(bottom[v], y);
        }
    }

    FrameStructures out;
    for (int label = 1; label < kLabelValues; ++label) {
        const auto v = static_cast<size_t>(label);
        if (!present[v]) continue;
        // A pixel of background around the box, from even coordinates (see appendOutline).
        const int x0 = std::max(0, left[v] - 1) & ~1, y0 = std::max(0, top[v] - 1) & ~1;
        const int x1 = std::min(labelMap.cols, right[v] + 2), y1 = std::min(labelMap.rows, bottom[v] + 2);
        const cv::Rect piece(x0, y0, x1 - x0, y1 - y0);
        appendOutline(out, label, labelMap(piece) == label, piece.tl());
    }
    out.facts = labelFacts(present);
    return out;
}

}  // namespace orbelin_gate
