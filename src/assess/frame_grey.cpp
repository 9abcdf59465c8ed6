#include "assess/frame_grey.h"

#include "assess/sector.h"
#include "core/serial_imgproc.h"

#include <algorithm>

namespace orbelin_assess {

FrameGrey::FrameGrey(const uint8_t* pixels, uint32_t channels, int32_t width, int32_t height)
    : pixels_(pixels), channels_(channels), grey_(height, width, CV_8UC1),
      converted_(static_cast<std::size_t>(height), 0) {}

FrameGrey::FrameGrey(const cv::Mat& grey) : grey_(grey) {}

// Each grey pixel is its own pixel's alone, so a stretch of rows converted
// by itself holds the bits the whole frame's conversion gives there.
const cv::Mat& FrameGrey::withRows(int first, int last) const {
    first = std::max(first, 0);
    last = std::min(last, grey_.rows - 1);
    if (converted_.empty() || first > last) return grey_;
    const int width = grey_.cols;
    const std::size_t rowBytes = static_cast<std::size_t>(width) * channels_;
    for (int y = first; y <= last;) {
        if (converted_[static_cast<std::size_t>(y)]) {
            ++y;
            continue;
        }
        int end = y;
        while (end <= last && !converted_[static_cast<std::size_t>(end)]) converted_[static_cast<std::size_t>(end++)] = 1;
        const uint8_t* in = pixels_ + static_cast<std::size_t>(y) * rowBytes;
        cv::Mat out = grey_.rowRange(y, end);
        if (channels_ == 3 || channels_ == 4) {
            const cv::Mat frame(end - y, width, CV_8UC(static_cast<int>(channels_)), const_cast<uint8_t*>(in), rowBytes);
            orbelin::bgrToGreySerial(frame, out);
        } else {
            for (int r = 0; r < end - y; ++r) {
                const uint8_t* row = in + static_cast<std::size_t>(r) * rowBytes;
                uint8_t* o = out.ptr<uint8_t>(r);
                for (int x = 0; x < width; ++x) o[x] = row[static_cast<std::size_t>(x) * channels_];
            }
        }
        y = end;
    }
    return grey_;
}

cv::Mat greyOf(const uint8_t* pixels, uint32_t channels, int32_t width, int32_t height) {
    return FrameGrey(pixels, channels, width, height).all();
}

}  // namespace orbelin_assess
