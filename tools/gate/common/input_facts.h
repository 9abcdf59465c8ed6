#pragma once
// What the input readers saw beyond the records the library reads, for the
// assessment's checks: where a DICOM frame's echo data lies, and label
// values that are no structure ids.
#include <cstdint>
#include <optional>
#include <set>

namespace orbelin_gate {

// A DICOM ultrasound region in frame pixels, both corners inside.
struct RegionGeometry {
    long x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    // The region's reference pixel (its corner plus Reference Pixel X0, Y0):
    // where the region puts the probe face; none when the file gives none.
    std::optional<double> referenceX, referenceY;
};

struct InputFacts {
    std::optional<RegionGeometry> region;  // the region the pixel size would come from
    std::set<int32_t> unknownLabels;        // label values outside 1 to 9 met in the input
    bool labelsNotIds = false;              // a label map whose values do not look like ids
};

}  // namespace orbelin_gate
