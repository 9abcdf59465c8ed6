#pragma once
// Where a frame's pixel size (cm per pixel) comes from.
#include "gate/common/frame_structures.h"
#include "gate/inputs/ultrasound_regions.h"

#include <optional>
#include <string>
#include <vector>

namespace orbelin_gate {

struct SpacingSources {
    std::optional<double> option;                    // --pixel-spacing, which always wins
    const RegionCalibration* calibration = nullptr;  // the frame file's own (DICOM), if any
};

struct ResolvedSpacing {
    double cm = 0.0;
    SpacingSource source = SpacingSource::Option;
};

// --pixel-spacing; else from the frame file: the ultrasound region holding
// the structures, else its Pixel Spacing, else its Imager Pixel Spacing,
// with any of which the structures file's own value must then agree; else
// the structures file's value (`declared`), unless the file has regions
// and none holds the structures. Throws InputError: the frame file's
// complaint when it has one, `missing` when nothing gives a size.
ResolvedSpacing resolveSpacing(const SpacingSources& sources, const std::vector<OutlinePoint>& points,
                               std::optional<double> declared, const std::string& missing);

}  // namespace orbelin_gate
