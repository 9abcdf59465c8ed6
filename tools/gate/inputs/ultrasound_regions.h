#pragma once
// The pixel size an ultrasound image carries in its Sequence of Ultrasound
// Regions: each region of the picture with its own bounds and calibration.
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
// What calibratedSpacing refuses whatever the points: no sequence, no bounded
// 2-D tissue region. Throws InputError.
void requireTissueRegion(const RegionCalibration& calibration);

}  // namespace orbelin_gate
