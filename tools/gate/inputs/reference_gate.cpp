#include "gate/inputs/reference_gate.h"

#include "gate/common/input_error.h"

#include <vector>

namespace orbelin_gate {

// What the positions mean, from the US Region Calibration Module (PS3.3
// C.8.5.5): on spectral regions, "The system annotates the sample volume
// position on the 2D region and specifies the location in Doppler Sample
// Volume X Position (0018,6039) and Doppler Sample Volume Y Position
// (0018,603B)" (C.8.5.5.1.16, Figure C.8-2); the module's positions on a
// 2-D region are displacements in pixels from its reference pixel (the
// TM-line's, C.8.5.5.1.10: "The coordinate is defined as the displacement,
// in pixels, from the Reference pixel"); and that reference pixel "is the
// relative offset from the Region Location Min X0 (0018,6018) and Region
// Location Min Y0 (0018,601A), not the image origin" (C.8.5.5.1.16). So the
// gate lies at the 2-D region's corner + its reference pixel + the
// positions. A writer may put the positions in the 2-D region's own item or
// in the spectral region's; either way they count from the 2-D region's
// reference pixel, which must then be the only one to choose.

namespace {

constexpr int kSpatial2D = 1;

bool carriesGate(const UltrasoundRegion& r) { return r.sampleVolumeX || r.sampleVolumeY; }

bool measurable2D(const UltrasoundRegion& r) {
    return r.spatialFormat == kSpatial2D && r.minX && r.minY && r.maxX && r.maxY && r.referenceX && r.referenceY;
}

}  // namespace

std::optional<ReferenceGate> referenceGate(const RegionCalibration& c, std::string& whyNone) {
    const std::string file = "'" + c.file + "'";
    std::vector<const UltrasoundRegion*> carrying, planes;
    for (const UltrasoundRegion& r : c.regions) {
        if (carriesGate(r)) carrying.push_back(&r);
        if (measurable2D(r)) planes.push_back(&r);
    }
    if (carrying.empty()) {
        whyNone = file + " stores no Doppler Sample Volume X and Y Position in its ultrasound regions";
        return std::nullopt;
    }
    if (carrying.size() > 1)
        throw InputError(file + ": " + std::to_string(carrying.size()) +
                         " ultrasound regions carry a Doppler sample volume position; one gate was expected");
    const UltrasoundRegion& g = *carrying.front();
    if (!g.sampleVolumeX || !g.sampleVolumeY)
        throw InputError(file + " stores Doppler Sample Volume " + (g.sampleVolumeX ? "X" : "Y") +
                         " Position without the " + (g.sampleVolumeX ? "Y" : "X") + " one");
    const UltrasoundRegion* plane = measurable2D(g) ? &g : nullptr;
    if (!plane) {
        if (planes.size() != 1)
            throw InputError(file + ": its Doppler sample volume position counts from a 2-D region's reference "
                             "pixel, and it has " + std::to_string(planes.size()) +
                             " 2-D regions with bounds and a reference pixel");
        plane = planes.front();
    }
    ReferenceGate gate;
    gate.x = *plane->minX + *plane->referenceX + *g.sampleVolumeX;
    gate.y = *plane->minY + *plane->referenceY + *g.sampleVolumeY;
    gate.region = plane;
    if (gate.x < *plane->minX || gate.x > *plane->maxX || gate.y < *plane->minY || gate.y > *plane->maxY)
        throw InputError(file + ": its Doppler sample volume lies at (" + std::to_string(gate.x) + ", " +
                         std::to_string(gate.y) + "), outside its 2-D region");
    return gate;
}

}  // namespace orbelin_gate
