#include "core/serial_imgproc.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstdint>

namespace orbelin {
namespace {

// cv::parallel_for_ cuts a call into round(pixels / 65536) stripes, at most one
// per row, and runs a lone stripe on the calling thread. Below 1.5 * 65536
// pixels the rounding gives one stripe, so no worker thread is started.
constexpr std::int64_t kPixelsPerStripe = std::int64_t{1} << 16;
constexpr std::int64_t kMaxOneStripePixels = kPixelsPerStripe * 3 / 2 - 1;

bool fitsOneStripe(std::int64_t pixels) { return pixels <= kMaxOneStripePixels; }

// Rows of width cols that one call may cover on a single stripe; a one-row call
// never splits, however wide.
int rowsPerBand(int cols) {
    return static_cast<int>(std::max<std::int64_t>(1, kMaxOneStripePixels / std::max(cols, 1)));
}

// Runs op(srcBand, dstBand) over horizontal bands of whole rows. Every row is
// processed independently by the wrapped operations, so banding leaves the
// result unchanged.
template <typename Op>
void forEachBand(const cv::Mat& src, cv::Mat& dst, Op op) {
    const int step = rowsPerBand(src.cols);
    for (int top = 0; top < src.rows; top += step) {
        const int bottom = std::min(src.rows, top + step);
        const cv::Mat srcBand = src.rowRange(top, bottom);
        cv::Mat dstBand = dst.rowRange(top, bottom);
        op(srcBand, dstBand);
    }
}

}  // namespace

void thresholdSerial(const cv::Mat& src, cv::Mat& dst, double thresh, double maxval, int type) {
    CV_CheckEQ(type & ~cv::THRESH_MASK, 0, "thresholdSerial takes a fixed level only");
    dst.create(src.size(), src.type());
    forEachBand(src, dst, [&](const cv::Mat& s, cv::Mat& d) { cv::threshold(s, d, thresh, maxval, type); });
}

void bgrToGreySerial(const cv::Mat& src, cv::Mat& dst) {
    CV_Assert(!src.empty());
    CV_CheckType(src.type(), src.type() == CV_8UC3 || src.type() == CV_8UC4, "bgrToGreySerial needs 8-bit BGR or BGRA");
    // Held because dst.create replaces src's buffer when dst is src.
    const cv::Mat in = src;
    dst.create(in.size(), CV_8UC1);
    forEachBand(in, dst, [](const cv::Mat& s, cv::Mat& d) { cv::cvtColor(s, d, cv::COLOR_BGR2GRAY); });
}

Contours findContoursSerial(const cv::Mat& image) {
    CV_CheckType(image.type(), image.type() == CV_8UC1, "findContoursSerial needs CV_8UC1");
    // cv::findContours thresholds a copy with a one-pixel border in one call.
    const std::int64_t bordered = (std::int64_t{image.rows} + 2) * (std::int64_t{image.cols} + 2);
    if (!fitsOneStripe(bordered)) return traceContours(image);
    Contours contours;
    cv::findContours(image, contours, cv::RETR_TREE, cv::CHAIN_APPROX_NONE);
    return contours;
}

}  // namespace orbelin
