#pragma once
// What a run is asked to do: the files, the outputs, the checks and the
// limits, as the command line (cli/options.h) has set them.
#include "gate/common/input_limits.h"

#include <optional>
#include <string>

namespace orbelin_gate {

// Exit statuses, also listed by --help.
enum ExitCode : int {
    kExitOk = 0,          // every frame went through the library, whatever it answered
    kExitUsage = 1,       // the command line is wrong
    kExitBadInput = 2,    // a file is missing, unreadable or malformed (in a batch: any frame)
    kExitOutput = 3,      // an output (stdout, a picture, the plot, the video) could not be written
    kExitInternal = 4,    // the tool itself failed
    kExitWarned = 5,      // with --strict: a check of a frame warned, and nothing else failed
};

// What the checks of a placed gate are asked for; unset: the assessment's
// defaults (20 degrees, a 4 mm sample volume).
struct CheckSettings {
    std::optional<double> maxAngleDeg;
    std::optional<double> gateLengthMm;
    // --sensitivity: the gate displacement above which a one-pixel change of
    // an outline warns; unset, the outlines are not changed.
    std::optional<double> sensitivityLimitMm;
};

struct Options {
    bool help = false;
    bool version = false;
    std::string frame;
    std::string structures;
    std::optional<std::string> overlay;
    bool explain = false;
    std::optional<double> pixelSpacing;
    std::optional<std::string> segmentMap;  // names a DICOM segmentation's segments
    std::optional<std::string> batch;
    bool cine = false;  // frame and structures name a recording and its structures
    std::optional<std::string> plot;
    bool plotFitScore = false;  // the plot's score axis fitted to the scores, not 0 to 1.1
    std::optional<std::string> overlayVideo;
    std::optional<std::string> sr;                 // a measurement report of a DICOM source
    std::optional<std::string> presentationState;  // a presentation state of a DICOM source
    unsigned jobs = 0;  // 0: one per core
    CheckSettings checks;
    bool strict = false;  // a warning makes the exit status kExitWarned
    bool evaluate = false;                 // each gate compared with a sonographer's
    std::optional<std::string> reference;  // with evaluate: the reference gates' file
    std::optional<std::string> evaluationPlot;  // with evaluate: the errors' plot
    InputLimits limits;
};

}  // namespace orbelin_gate
