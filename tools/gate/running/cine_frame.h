#pragma once
// One frame of a recording, from its pixels and structures to its JSON line,
// its point for the summary and its finding for the DICOM outputs: the
// command line's --cine and the archive plugin run each frame through here.
#include "gate/common/frame_findings.h"
#include "gate/common/options.h"
#include "gate/common/results.h"
#include "gate/inputs/cine_frames.h"
#include "gate/inputs/cine_structures.h"

#include <opencv2/core/mat.hpp>

#include <optional>
#include <string>

namespace orbelin_gate {

struct CineJob {
    long position = 0;
    CineFrame frame;
    StructuresRef structures;
};

struct CineFrameDone {
    std::string json;
    CinePoint point;
    std::string refusal;   // refusalMessage of the call, if any
    cv::Mat overlay;       // when the overlays are drawn
    FrameFinding finding;  // for the DICOM outputs
};

struct CineFrameSettings {
    const CineFrames& frames;
    const RegionCalibration* calibration;
    std::optional<double> pixelSpacing;  // --pixel-spacing
    const CheckSettings& checks;         // --max-angle, --gate-length-mm
    bool explain;
    bool drawOverlays;
    bool dicomOutputs;
};

// Decodes the frame and answers it. Never throws: a frame that cannot be
// read or answered gives an "error" line.
CineFrameDone answerCineFrame(CineJob& job, const CineFrameSettings& settings);

}  // namespace orbelin_gate
