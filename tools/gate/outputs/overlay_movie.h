#pragma once
// Each frame's overlay of a recording, in order: an MJPEG AVI, an MP4 where
// this machine's OpenCV writes one, or for a short loop a contact sheet
// picture.
#include <opencv2/core/mat.hpp>
#include <opencv2/videoio.hpp>

#include "gate/outputs/output_file.h"

#include <optional>
#include <string>
#include <vector>

namespace orbelin_gate {

// Throws OutputError, before a run, when nothing of this machine's OpenCV
// writes what `path` asks for: a video's encoder is tried on a small frame
// beside the target (and the file it wrote removed), a picture's writer is
// looked up by its extension.
void checkOverlayEncoder(const std::string& path);

struct VideoFormat;

class OverlayMovie {
public:
    // A path ending in .avi gives an MJPEG video at the recording's frame
    // rate, one ending in .mp4 an MPEG-4 video at it; any other, a contact
    // sheet of at most kMaxSheetFrames frames.
    OverlayMovie(std::string path, std::optional<double> frameTimeMs);
    static constexpr size_t kMaxSheetFrames = 64;

    // Never throws: a failure is kept for finish().
    void add(const cv::Mat& overlay, long number);
    // Writes what is left to write, checks a video by reading it back, and
    // puts the file in place; an empty result means success, else what
    // failed, and then no file is left.
    std::string finish();

private:
    std::string path_;
    OutputFile file_;  // the video, until it is finished and checked
    const VideoFormat* format_;  // none: a contact sheet
    double fps_;
    cv::VideoWriter writer_;
    cv::Size size_;
    std::vector<cv::Mat> tiles_;
    size_t frames_ = 0;
    std::string problem_;
};

}  // namespace orbelin_gate
