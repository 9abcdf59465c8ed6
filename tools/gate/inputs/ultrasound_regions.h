#pragma once
// The pixel size an ultrasound image carries in its Sequence of Ultrasound
// Regions: each region of the picture with its own bounds and calibration.
#include "gate/common/input_facts.h"
#include "orbelin.h"

#include <optional>
#include <string>
#include <vector>

namespace orbelin_gate {

struct UltrasoundRegion {
    std::optional<int> spatialFormat;  // 1: a 2-D image
    std::optional<int> dataType;       // 1: tissue
    // Bounds in pixels, both corners inside the region.
    std::optional<long> minX, minY, maxX, maxY;
    // Reference Pixel X0, Y0: a point of the region, relative to its corner.
    std::optional<long> referenceX, referenceY;
    std::optional<int> unitsX, unitsY;  // 3: centimetres
    std::optional<double> deltaX, deltaY;
};

struct RegionCalibration {
    std::string file;  // named in complaints
    bool hasSequence = false;
    std::vector<UltrasoundRegion> regions;
};

// Centimetres per pixel from the 2-D tissue region whose bounds hold every
// outline point (the smallest such region when they nest). Throws InputError
// naming what is missing or unusable, and asking for --pixel-spacing.
double calibratedSpacing(const RegionCalibration& calibration, const std::vector<OutlinePoint>& points);

// The 2-D tissue region whose bounds hold every outline point (the smallest
// such region when they nest), or null with `whyNone` saying why there is none.
const UltrasoundRegion* regionHolding(const RegionCalibration& calibration, const std::vector<OutlinePoint>& points,
                                      std::string& whyNone);
// The bounds and reference pixel of that region, for the assessment; none
// when no region holds the structures.
std::optional<RegionGeometry> regionGeometry(const RegionCalibration& calibration,
                                             const std::vector<OutlinePoint>& points);

}  // namespace orbelin_gate
