#pragma once
// Each frame's overlay of a recording, in order: an MJPEG AVI, or for a
// short loop a contact sheet picture.
#include <opencv2/core/mat.hpp>
#include <opencv2/videoio.hpp>

#include <optional>
#include <string>
#include <vector>

namespace orbelin_gate {

class OverlayMovie {
public:
    // A path ending in .avi gives a video at the recording's frame rate;
    // any other, a contact sheet of at most kMaxSheetFrames frames.
    OverlayMovie(std::string path, std::optional<double> frameTimeMs);
    static constexpr size_t kMaxSheetFrames = 64;

    // Never throws: a failure is kept for finish().
    void add(const cv::Mat& overlay, long number);
    // Writes what is left to write; an empty result means success, else what failed.
    std::string finish();

private:
    std::string path_;
    bool video_;
    double fps_;
    cv::VideoWriter writer_;
    cv::Size size_;
    std::vector<cv::Mat> tiles_;
    size_t frames_ = 0;
    std::string problem_;
};

}  // namespace orbelin_gate
