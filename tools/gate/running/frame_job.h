#pragma once
// A frame named by its two files, as a single frame's run and a batch read it.
#include "gate/common/source_image.h"
#include "gate/inputs/segment_map.h"
#include "gate/running/frame_answer.h"

#include <optional>
#include <string>

namespace orbelin_gate {

struct FrameFromFiles {
    LoadedFrame loaded;
    std::optional<SourceImage> source;  // the DICOM image's facts, when asked for
};

// Throws InputError when either file cannot be read as what it should be.
// A DICOM structures file is a segmentation of the frame, its segments
// named by `segments`. `withSource`: the frame must be a DICOM image, and
// the facts the DICOM outputs take are read from it as it is read.
FrameFromFiles loadFrame(const std::string& framePath, const std::string& structuresPath,
                         std::optional<double> spacingOption, const SegmentMap& segments, bool withSource = false);

// A batch's frame, from the files `name` names to what the run takes from
// it. Never throws for bad input: a frame that cannot be read gives an
// "error" line.
FrameDone runFrameJob(const FrameName& name, std::optional<double> spacingOption, const SegmentMap& segments,
                      const FrameSettings& settings);

}  // namespace orbelin_gate
