#pragma once
// A picture of one result: the frame with each structure's outline, the
// imaging sector and its apex, the beam line through the gate, the sample
// volume, a 1 cm scale bar, the score, depth and angle labels; below the
// frame a band with the caption (the method, the way, the gate, the
// measurements, failing checks in a warning colour) and the legend.
#include "gate/common/call_answer.h"
#include "gate/common/frame_structures.h"
#include "gate/outputs/overlay_layout.h"

#include <opencv2/core/mat.hpp>

#include <string>
#include <vector>

namespace orbelin_gate {

struct OverlayPicture {
    cv::Mat image;
    cv::Rect frame;                         // where the frame lies in the image
    std::vector<OverlayElement> elements;   // every text, marker and bar drawn, with its box
};

// `frameLabel`, when not empty, is the band's first line (a video frame's
// number and time).
OverlayPicture drawOverlay(const cv::Mat& frame, const FrameStructures& structures, const Answer& answer,
                           const std::string& frameLabel = "");
// The picture's layout as JSON: its size, the frame's box and each element's.
std::string overlayLayoutJson(const OverlayPicture& overlay);

}  // namespace orbelin_gate
