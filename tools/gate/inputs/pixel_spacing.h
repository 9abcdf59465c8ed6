#pragma once
// Where a frame's pixel size (cm per pixel) comes from.
#include "gate/inputs/ultrasound_regions.h"

#include <optional>
#include <string>
#include <vector>

namespace orbelin_gate {

struct SpacingSources {
    std::optional<double> option;                    // --pixel-spacing, which always wins
    const RegionCalibration* calibration = nullptr;  // the frame file's own (DICOM), if any
};

// --pixel-spacing; else the frame file's region calibration, with which the
// structures file's own value must then agree; else the structures file's
// value (`declared`). Throws InputError: the calibration's complaint when
// the frame file has one, `missing` when nothing gives a size.
double resolveSpacing(const SpacingSources& sources, const std::vector<OutlinePoint>& points,
                      std::optional<double> declared, const std::string& missing);

}  // namespace orbelin_gate
