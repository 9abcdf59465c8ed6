#pragma once
#include "gate/inputs/ultrasound_regions.h"

#include <opencv2/core/mat.hpp>

#include <optional>
#include <string>

namespace orbelin_gate {

struct InputFrame {
    cv::Mat pixels;
    std::optional<RegionCalibration> calibration;  // a DICOM file's, present or not
    std::string instanceUid;                       // a DICOM file's SOP Instance UID
};

// The frame as a host hands it: 8-bit BGR, or BGRA when the file has alpha.
// Grey frames become BGR. A DICOM file must hold a single frame. Throws
// InputError when the file cannot be read.
InputFrame readFrame(const std::string& path);

// Whether the path is to be read as DICOM: by its content, or by a .dcm name.
bool isDicomPath(const std::string& path);

}  // namespace orbelin_gate
