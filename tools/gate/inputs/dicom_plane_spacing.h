#pragma once
// The whole image's pixel size as a DICOM file stores it outside its
// ultrasound regions.
#include "gate/inputs/ultrasound_regions.h"

class DcmItem;

namespace orbelin_gate {

// Fills the calibration's Pixel Spacing (0028,0030) and Imager Pixel
// Spacing (0018,1164), as written (mm), leaving them empty when absent.
void readPlaneSpacing(DcmItem& dataset, RegionCalibration& calibration);

}  // namespace orbelin_gate
