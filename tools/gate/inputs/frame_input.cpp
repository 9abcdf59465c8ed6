#include "gate/inputs/frame_input.h"

#include "gate/common/input_error.h"
#include "gate/inputs/dicom_frames.h"
#include "gate/inputs/file_access.h"

#include <opencv2/imgcodecs.hpp>

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace orbelin_gate {

namespace {

constexpr int kBgra = 4;

std::string lowerExtension(const std::string& path) {
    std::string e = std::filesystem::path(path).extension().string();
    std::transform(e.begin(), e.end(), e.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return e;
}

cv::Mat readImage(const std::string& path) {
    cv::Mat raw = cv::imread(path, cv::IMREAD_UNCHANGED);
    if (raw.empty()) throw InputError("cannot read '" + path + "' as an image");
    if (raw.depth() == CV_8U && raw.channels() == kBgra) return raw;
    // Everything else (grey, grey with alpha, deeper samples) is decoded the
    // way the host's capture path delivers it: 8-bit BGR.
    cv::Mat bgr = cv::imread(path, cv::IMREAD_COLOR);
    if (bgr.empty()) throw InputError("cannot read '" + path + "' as an image");
    return bgr;
}

}  // namespace

bool isDicomPath(const std::string& path) {
    const std::string e = lowerExtension(path);
    return e == ".dcm" || e == ".dicom" || looksLikeDicom(path);
}

InputFrame readFrame(const std::string& path) {
    requireReadable(path);
    InputFrame f;
    if (!isDicomPath(path)) {
        f.pixels = readImage(path);
        return f;
    }
    const DicomFrames dicom = DicomFrames::open(path);
    if (dicom.frameCount() != 1)
        throw InputError("'" + path + "' holds " + std::to_string(dicom.frameCount()) +
                         " frames; run them with --cine");
    f.pixels = dicom.frame(0);
    f.calibration = dicom.calibration();
    f.instanceUid = dicom.instanceUid();
    return f;
}

}  // namespace orbelin_gate
