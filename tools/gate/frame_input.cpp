#include "gate/frame_input.h"

#include "gate/file_access.h"
#include "gate/input_error.h"

#include <opencv2/imgcodecs.hpp>

namespace orbelin_gate {

namespace {

constexpr int kBgra = 4;

}  // namespace

cv::Mat readFrame(const std::string& path) {
    requireReadable(path);
    cv::Mat raw = cv::imread(path, cv::IMREAD_UNCHANGED);
    if (raw.empty()) throw InputError("cannot read '" + path + "' as an image");
    if (raw.depth() == CV_8U && raw.channels() == kBgra) return raw;
    // Everything else (grey, grey with alpha, deeper samples) is decoded the
    // way the host's capture path delivers it: 8-bit BGR.
    cv::Mat bgr = cv::imread(path, cv::IMREAD_COLOR);
    if (bgr.empty()) throw InputError("cannot read '" + path + "' as an image");
    return bgr;
}

}  // namespace orbelin_gate
