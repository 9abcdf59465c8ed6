#pragma once
#include "gate/common/source_image.h"
#include "gate/inputs/ultrasound_regions.h"

#include <opencv2/core/mat.hpp>

#include <optional>
#include <string>

namespace orbelin_gate {

struct InputFrame {
    cv::Mat pixels;
    std::optional<RegionCalibration> calibration;  // a DICOM file's, present or not
    std::string instanceUid;                       // a DICOM file's SOP Instance UID
    std::optional<SourceImage> source;             // when asked for
};

// The frame as a host hands it: 8-bit BGR, or BGRA when the file has alpha.
// Grey frames become BGR. A DICOM file must hold a single frame. Throws
// InputError when the file cannot be read. `withSource`: the file must be
// DICOM, and what the DICOM outputs take of it is read too (readSourceImage).
InputFrame readFrame(const std::string& path, bool withSource = false);

// Whether the path is to be read as DICOM: by its content, or by a .dcm name.
bool isDicomPath(const std::string& path);

}  // namespace orbelin_gate
