#include "gate/inputs/frame_input.h"

#include "gate/common/input_error.h"
#include "gate/inputs/dicom_frames.h"
#include "gate/inputs/file_access.h"
#include "gate/inputs/image_header.h"
#include "gate/inputs/source_image.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace orbelin_gate {

namespace {

constexpr int kGreyAlpha = 2, kBgr = 3, kBgra = 4;

std::string lowerExtension(const std::string& path) {
    std::string e = std::filesystem::path(path).extension().string();
    std::transform(e.begin(), e.end(), e.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return e;
}

// The frame as the host's capture path delivers it, decoded once: 8-bit
// BGR, or BGRA when the file has alpha. Grey becomes BGR, grey with alpha
// loses its alpha as a colour decoding would, 16-bit samples keep their
// high byte.
cv::Mat readImage(const std::string& path) {
    checkedImageSize(path);
    cv::Mat raw;
    try {
        raw = cv::imread(path, cv::IMREAD_UNCHANGED);
    } catch (const cv::Exception& e) {
        throw InputError("cannot read '" + path + "' as an image: " + e.err);
    }
    if (raw.empty()) throw InputError("cannot read '" + path + "' as an image");
    if (raw.depth() == CV_16U) {
        cv::Mat high(raw.size(), CV_MAKETYPE(CV_8U, raw.channels()));
        for (int y = 0; y < raw.rows; ++y) {
            const uint16_t* in = raw.ptr<uint16_t>(y);
            uint8_t* out = high.ptr<uint8_t>(y);
            for (size_t i = 0; i < static_cast<size_t>(raw.cols) * raw.channels(); ++i)
                out[i] = static_cast<uint8_t>(in[i] >> 8);
        }
        raw = high;
    }
    if (raw.depth() != CV_8U)
        throw InputError("'" + path + "' has samples of more than 16 bits, which the tool does not read");
    if (raw.channels() == kBgra || raw.channels() == kBgr) return raw;
    cv::Mat grey = raw;
    if (raw.channels() == kGreyAlpha) cv::extractChannel(raw, grey, 0);
    cv::Mat bgr;
    cv::cvtColor(grey, bgr, cv::COLOR_GRAY2BGR);
    return bgr;
}

}  // namespace

bool isDicomPath(const std::string& path) {
    const std::string e = lowerExtension(path);
    return e == ".dcm" || e == ".dicom" || looksLikeDicom(path);
}

InputFrame readFrame(const std::string& path, bool withSource) {
    requireReadable(path);
    InputFrame f;
    if (!isDicomPath(path)) {
        if (withSource) throw InputError("'" + path + "' is not a DICOM file");
        f.pixels = readImage(path);
        return f;
    }
    const DicomFrames dicom = DicomFrames::open(path);
    if (withSource) f.source = readSourceImage(dicom, path);
    if (dicom.frameCount() != 1)
        throw InputError("'" + path + "' holds " + std::to_string(dicom.frameCount()) +
                         " frames; run them with --cine");
    f.pixels = dicom.frame(0);
    f.calibration = dicom.calibration();
    f.instanceUid = dicom.instanceUid();
    return f;
}

}  // namespace orbelin_gate
