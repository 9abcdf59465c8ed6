#pragma once
// The one path of a frame the tool has read: the library's answer and its
// assessment, made into everything a run does with a frame. A single frame,
// a batch's frames, a recording's frames and the archive plugin's all come
// through answerFrame, so what a frame's line, point, finding or stderr
// lines say is written once.
#include "gate/common/frame_findings.h"
#include "gate/common/frame_structures.h"
#include "gate/common/options.h"
#include "gate/common/reference_mark.h"
#include "gate/common/results.h"
#include "gate/inputs/reference_gates.h"
#include "gate/outputs/overlay.h"
#include "gate/running/recording_sector.h"

#include <opencv2/core/mat.hpp>

#include <optional>
#include <string>

namespace orbelin_gate {

// A frame as the exported function takes it: its pixels and its structures.
struct LoadedFrame {
    cv::Mat frame;
    FrameStructures structures;
    // --pixel-spacing against the frame file's own pixel size, when they
    // disagree: said on stderr before the frame's warnings.
    std::optional<std::string> spacingOverridden;
    // The sonographer's gate the frame's file stores (a pulsed-wave
    // capture's), or why there is none: what --evaluate compares with
    // when no reference file is given.
    ReferenceMark captured;
    // A recording's frame: its turn with the recording's fan (measured from
    // the fan the frames before it ended with, and handed on).
    SectorTurn* sector = nullptr;
};

// How a frame is named in its line and on stderr.
struct FrameName {
    // A recording's frame is named by its number and time, a file's by its path.
    bool inRecording = false;
    std::string path;              // the frame's file
    long number = 1;               // the frame in its recording or DICOM image, from 1
    std::optional<double> timeMs;  // a recording's frame, when the recording gives it
    std::string structures;        // where its structures are: a file, or a file and line
    // The run's only frame: its stderr lines need not say which frame they are of.
    bool alone = false;
};

// What a run asks of each frame.
struct FrameSettings {
    CheckSettings checks;  // --max-angle, --gate-length-mm
    bool explain = false;  // the line carries the call's explanation (--explain)
    bool overlay = false;  // the frame's overlay picture is drawn
    // The run ends with a summary, which says once what is about the whole
    // input (the pixel size); a run without one says it with the frame.
    bool summarised = false;
    // --evaluate: the gate is compared with the sonographer's, from
    // `references` (--reference) when given, else the one the frame stores.
    bool evaluate = false;
    const ReferenceGates* references = nullptr;
};

// Everything a run takes from one frame.
struct FrameDone {
    std::string line;      // its JSON line
    FramePoint point;      // what summaries count and the plot draws
    FrameFinding finding;  // what the DICOM outputs say of it
    std::string report;    // its lines for stderr (a refusal, warnings), each ending in a newline
    std::optional<OverlayPicture> overlay;  // when asked for
};

FrameDone answerFrame(const LoadedFrame& frame, const FrameName& name, const FrameSettings& settings);

// A frame that could not be read or answered: an "error" line, no gate (a
// failure of the comparison when the run evaluates and the frame has a
// reference: from the reference file, or `captured`).
FrameDone unreadableFrame(const FrameName& name, const std::string& problem, const FrameSettings& settings,
                          const ReferenceMark& captured = {});

}  // namespace orbelin_gate
