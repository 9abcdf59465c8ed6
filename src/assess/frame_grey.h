#pragma once
// The frame's grey picture for the checks, converted a stretch of rows at a
// time as they ask for rows: a recording's later frame, measured from a fan
// found before, needs only the rows its fan is checked on and those of its
// outlines, a fraction of the frame.
#include <opencv2/core/mat.hpp>

#include <cstdint>
#include <vector>

namespace orbelin_assess {

class FrameGrey {
public:
    FrameGrey() = default;
    // BGR and BGRA converted as usual (orbelin::bgrToGreySerial), other
    // channel counts read from their first channel. The pixels must outlive it.
    FrameGrey(const uint8_t* pixels, uint32_t channels, int32_t width, int32_t height);
    // A picture already grey (CV_8UC1).
    FrameGrey(const cv::Mat& grey);  // NOLINT: a grey picture is one

    bool empty() const { return grey_.empty(); }
    int cols() const { return grey_.cols; }
    int rows() const { return grey_.rows; }
    // The picture, its rows from `first` to `last` (cut to the frame)
    // converted; other rows may not be yet.
    const cv::Mat& withRows(int first, int last) const;
    const cv::Mat& all() const { return withRows(0, rows() - 1); }

private:
    const uint8_t* pixels_ = nullptr;
    uint32_t channels_ = 0;
    cv::Mat grey_;
    mutable std::vector<uint8_t> converted_;  // per row; empty when all are
};

}  // namespace orbelin_assess
