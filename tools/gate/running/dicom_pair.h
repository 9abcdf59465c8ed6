#pragma once
// The tool for a program that holds DICOM files in memory (the archive
// plugin): an image and its segmentation in, the same lines, summary and
// DICOM objects out as
// `orbelin-gate [--cine] IMAGE.dcm SEG.dcm --sr ... --presentation-state ...`.
// The one header such a program needs of the tool.
#include "gate/common/input_error.h"
#include "gate/common/options.h"

#include <memory>
#include <string>
#include <vector>

namespace orbelin_gate {

struct DicomInMemory {
    std::string name;  // what stands for its path in the lines and in complaints
    std::shared_ptr<const std::string> bytes;  // the DICOM file
};

struct DicomPairAnswer {
    // A multi-frame image's lines and summary as one JSON array; a single frame's line.
    std::string json;
    // The measurement report and the presentation state, as DICOM files, when asked for.
    std::vector<std::string> objects;
};

// The SOP Instance and Series Instance UIDs a DICOM output is written under.
struct OutputUids {
    std::string instance, series;
};

// What the objects are wanted with: none (the JSON alone), or the report and
// the presentation state under the UIDs given.
struct WantedObjects {
    OutputUids report, presentationState;
};

// `checks` as the command line's --max-angle, --gate-length-mm and
// --sensitivity set them. Throws InputError when either file cannot be read
// or the segmentation is not of the image.
DicomPairAnswer answerDicomPair(const DicomInMemory& image, const DicomInMemory& segmentation,
                                const WantedObjects* objects, const CheckSettings& checks);

}  // namespace orbelin_gate
