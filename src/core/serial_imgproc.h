// The grey form of a frame, bit-identical to OpenCV's, computed without
// starting a thread.
//
// OpenCV's parallel backend starts worker threads as soon as one call covers
// enough pixels to be split into two stripes. The library promises its callers
// that it starts no thread, so the conversion runs on row bands too small to
// split (border following, the other operation whose OpenCV form can start
// threads, is core/contour_tracing.h).
#pragma once

#include <opencv2/core.hpp>

namespace orbelin {

// Same result as cv::cvtColor(src, dst, cv::COLOR_BGR2GRAY) for CV_8UC3 and
// CV_8UC4, ROIs included. Any other type, or an empty src, raises cv::Exception.
void bgrToGreySerial(const cv::Mat& src, cv::Mat& dst);

}  // namespace orbelin
