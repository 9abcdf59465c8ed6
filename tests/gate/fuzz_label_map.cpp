// libFuzzer target of the label map's split into structures: any 8-bit map
// splits into exactly the records and points that tracing each value's mask
// gives. The first byte sets the width (1 to 64), the second how many values
// the pixels take (1 to 16, so that regions of equal size are common); the
// rest are the pixels, row by row. A difference is a finding.
#include "gate/inputs/label_regions.h"
#include "label_map_reference.h"

#include <cstdint>
#include <cstdlib>

namespace {

constexpr size_t kHeader = 2;
constexpr int kMostWidth = 64, kMostValues = 16;

bool same(const orbelin_gate::FrameStructures& a, const orbelin_gate::FrameStructures& b) {
    if (a.records.size() != b.records.size() || a.points.size() != b.points.size()) return false;
    for (size_t k = 0; k < a.records.size(); ++k)
        if (a.records[k].label != b.records[k].label || a.records[k].pointCount != b.records[k].pointCount) return false;
    for (size_t k = 0; k < a.points.size(); ++k)
        if (a.points[k].x != b.points[k].x || a.points[k].y != b.points[k].y) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size <= kHeader) return 0;
    const int width = 1 + data[0] % kMostWidth, values = 1 + data[1] % kMostValues;
    const int height = static_cast<int>((size - kHeader) / static_cast<size_t>(width));
    if (height == 0) return 0;
    cv::Mat map(height, width, CV_8UC1);
    for (int i = 0; i < width * height; ++i)
        map.data[i] = static_cast<uint8_t>(data[kHeader + static_cast<size_t>(i)] % (values + 1));
    if (!same(orbelin_gate::structuresOfLabels(map), orbelin_gate::valueByValue(map))) std::abort();
    return 0;
}
