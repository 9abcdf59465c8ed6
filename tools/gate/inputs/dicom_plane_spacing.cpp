#include "gate/inputs/dicom_plane_spacing.h"

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dctk.h>

namespace orbelin_gate {

namespace {

// A spacing has two values; a few more are kept so that a complaint can
// say how many there were, without a damaged file costing memory.
constexpr unsigned long kValuesKept = 8;

std::vector<double> values(DcmItem& item, const DcmTagKey& key) {
    std::vector<double> out;
    DcmElement* element = nullptr;
    if (item.findAndGetElement(key, element).bad() || !element) return out;
    const unsigned long count = element->getVM();
    for (unsigned long i = 0; i < count && i < kValuesKept; ++i) {
        Float64 v = 0;
        // An unreadable value is kept as one that is not a size, to be refused as such.
        out.push_back(element->getFloat64(v, i).good() ? static_cast<double>(v) : -1.0);
    }
    return out;
}

}  // namespace

void readPlaneSpacing(DcmItem& dataset, RegionCalibration& calibration) {
    calibration.pixelSpacingMm = values(dataset, DCM_PixelSpacing);
    calibration.imagerPixelSpacingMm = values(dataset, DCM_ImagerPixelSpacing);
}

}  // namespace orbelin_gate
