#pragma once
// The pixel size an ultrasound image carries in its Sequence of Ultrasound
// Regions: each region of the picture with its own bounds and calibration.
#include "gate/common/input_facts.h"
#include "orbelin.h"

#include <optional>
#include <string>
#include <vector>

namespace orbelin_gate {

// Writers round a pixel's two sides separately; beyond this they describe
// rectangular pixels, which one pixel size cannot stand for.
constexpr double kSquarePixelTolerance = 1e-3;

struct UltrasoundRegion {
    std::optional<int> spatialFormat;  // 1: a 2-D image
    std::optional<int> dataType;       // 1: tissue
    // Bounds in pixels, both corners inside the region.
    std::optional<long> minX, minY, maxX, maxY;
    // Reference Pixel X0, Y0: a point of the region, relative to its corner.
    std::optional<long> referenceX, referenceY;
    std::optional<int> unitsX, unitsY;  // 3: centimetres
    std::optional<double> deltaX, deltaY;
    // Doppler Sample Volume X/Y Position: the pulsed-wave gate, in pixels
    // from a 2-D region's reference pixel (reference_gate.h).
    std::optional<long> sampleVolumeX, sampleVolumeY;
};

struct RegionCalibration {
    std::string file;  // named in complaints
    bool hasSequence = false;
    std::vector<UltrasoundRegion> regions;
    // The whole image's pixel size, the fallback when no region holds the
    // structures: Pixel Spacing (0028,0030) and Imager Pixel Spacing
    // (0018,1164) as stored, row spacing then column spacing in mm; empty
    // when the file has none.
    std::vector<double> pixelSpacingMm, imagerPixelSpacingMm;
};

// The 2-D tissue region whose bounds hold every outline point (the smallest
// such region when they nest), or null with `whyNone` saying why there is none.
const UltrasoundRegion* regionHolding(const RegionCalibration& calibration, const std::vector<OutlinePoint>& points,
                                      std::string& whyNone);
// Centimetres per pixel of that region. Throws InputError naming what is
// unusable in it, and asking for --pixel-spacing.
double regionSpacing(const RegionCalibration& calibration, const UltrasoundRegion& region);
// What resolving a pixel size from the file refuses whatever the structures:
// no Pixel Spacing, no Imager Pixel Spacing and no bounded 2-D tissue
// region. Throws InputError.
void requireSomePixelSize(const RegionCalibration& calibration);
// The bounds and reference pixel of that region, for the assessment; none
// when no region holds the structures.
std::optional<RegionGeometry> regionGeometry(const RegionCalibration& calibration,
                                             const std::vector<OutlinePoint>& points);

}  // namespace orbelin_gate
