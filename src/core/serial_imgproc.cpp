#include "core/serial_imgproc.h"

#include "core/grey_rows.h"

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

void bgrToGreySerial(const cv::Mat& src, cv::Mat& dst) {
    CV_Assert(!src.empty());
    CV_CheckType(src.type(), src.type() == CV_8UC3 || src.type() == CV_8UC4, "bgrToGreySerial needs 8-bit BGR or BGRA");
    // Held because dst.create replaces src's buffer when dst is src.
    const cv::Mat in = src;
    dst.create(in.size(), CV_8UC1);
    if (in.type() == CV_8UC3 && bgrToGreyRows(in, dst)) return;
    forEachBand(in, dst, [](const cv::Mat& s, cv::Mat& d) { cv::cvtColor(s, d, cv::COLOR_BGR2GRAY); });
}

}  // namespace orbelin
