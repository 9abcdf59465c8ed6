#include "entry/gate_locator.h"

#include "core/truncation.h"

namespace orbelin {

void GateLocator::load(RecordMap&& newSegments, Labels&& newLabels, LabelNames&& newLabelNames,
                       NamedContours&& newContours, int32_t width, int32_t height) {
    labels = std::move(newLabels);
    contours = std::move(newContours);
    segments = std::move(newSegments);
    labelNames = std::move(newLabelNames);
    structureCount = static_cast<int32_t>(segments.size());
    imageHeight = height;
    imageWidth = width;
}

std::optional<int32_t> gateDistancePixels(float pixelSpacing) {
    constexpr double kGateDistance = 0.8;
    return truncateToInt32(kGateDistance / static_cast<double>(pixelSpacing));
}

}  // namespace orbelin
