#pragma once
#include "gate/common/input_limits.h"

#include <exception>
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
    std::optional<std::string> overlayVideo;
    std::optional<std::string> sr;                 // a measurement report of a DICOM source
    std::optional<std::string> presentationState;  // a presentation state of a DICOM source
    unsigned jobs = 0;  // 0: one per core
    InputLimits limits;
};

class UsageError : public std::exception {
public:
    explicit UsageError(std::string what) : what_(std::move(what)) {}
    const char* what() const noexcept override { return what_.c_str(); }

private:
    std::string what_;
};

// Throws UsageError for a command line that does not fit the usage.
Options parseOptions(int argc, char** argv);
const char* usageText();

}  // namespace orbelin_gate
