#pragma once
// What the DICOM outputs take from the image they refer to: its identity,
// its geometry and the patient and study attributes they repeat.
#include <memory>
#include <string>

class DcmItem;

namespace orbelin_gate {

struct SourceImage {
    std::string sopClassUid, sopInstanceUid;
    std::string studyInstanceUid, seriesInstanceUid;
    unsigned rows = 0, columns = 0;
    long frames = 1;
    bool multiFrame = false;  // the image has Number of Frames: references name frames
    std::string photometric;  // e.g. "MONOCHROME2", "RGB", "YBR_FULL_422"
    bool grey = true;         // MONOCHROME1 or MONOCHROME2
    // The Patient, General Study and Patient Study attributes the source
    // holds, copied as they are (Specific Character Set included).
    std::shared_ptr<const DcmItem> inherited;
};

}  // namespace orbelin_gate
