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

// When --pixel-spacing (`optionCm`) disagrees with the file's own pixel size
// (its smallest 2-D tissue region's, else its Pixel Spacing, else its Imager
// Pixel Spacing; none when it has no usable one): a sentence naming both,
// said on stderr before the first frame, as the option wins.
std::optional<std::string> optionOverridesCalibration(double optionCm, const RegionCalibration& calibration);

}  // namespace orbelin_gate
