#pragma once
// 8-bit BGR turned grey exactly as cv::cvtColor's COLOR_BGR2GRAY turns it
// (core/grey_block.h), with vector instructions OpenCV's build does not use for it.
#include <opencv2/core/mat.hpp>

namespace orbelin {

// Writes the grey of the CV_8UC3 `bgr` into the CV_8UC1 `grey` of its size
// when this processor has those instructions; false, writing nothing, when not.
bool bgrToGreyRows(const cv::Mat& bgr, cv::Mat& grey);

}  // namespace orbelin
