#pragma once
// One frame of a recording, from its place in the recording to what the run
// takes from it: the command line's --cine and the archive plugin run each
// frame through here.
#include "gate/inputs/cine_frames.h"
#include "gate/inputs/cine_structures.h"
#include "gate/running/frame_answer.h"
#include "gate/running/recording_sector.h"

#include <optional>

namespace orbelin_gate {

struct CineJob {
    long position = 0;
    CineFrame frame;
    StructuresRef structures;
};

struct CineFrameSettings {
    const CineFrames& frames;
    const RegionCalibration* calibration;  // the recording's, when it has one
    std::optional<double> pixelSpacing;    // --pixel-spacing
    FrameSettings frame;
    // The recording's fan, handed from frame to frame (none: each frame searched).
    RecordingSector* sector = nullptr;
};

// Decodes the frame and answers it. Never throws: a frame that cannot be
// read or answered gives an "error" line.
FrameDone answerCineFrame(CineJob& job, const CineFrameSettings& settings);

}  // namespace orbelin_gate
