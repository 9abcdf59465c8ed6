#pragma once
#include <opencv2/core/mat.hpp>

#include <string>

namespace orbelin_gate {

// The frame as a host hands it: 8-bit BGR, or BGRA when the file has alpha.
// Grey frames become BGR. Throws InputError when the file cannot be read.
cv::Mat readFrame(const std::string& path);

}  // namespace orbelin_gate
