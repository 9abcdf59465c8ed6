#pragma once
// Reference gates from a file, for frames whose files carry none (pictures,
// recordings annotated elsewhere):
//   {"reference_gates": [{"frame": "a.png", "x": 410, "y": 395}, ...]}
// "frame" is a frame's path as the command line or the batch list gives it,
// or a recording's frame number; x and y are the frame's column and row.
#include "gate/common/reference_mark.h"
#include "gate/inputs/ultrasound_regions.h"

#include <map>
#include <string>

namespace orbelin_gate {

class ReferenceGates {
public:
    // Throws InputError naming the file, the line and the column of what is
    // wrong: not JSON, a member missing or of the wrong kind, a frame twice.
    static ReferenceGates read(const std::string& path);

    ReferenceMark forFile(const std::string& framePath) const;
    ReferenceMark forNumber(long frame) const;

private:
    ReferenceMark find(const std::string& key, const std::string& named) const;

    std::string path_;
    std::map<std::string, PixelPoint> gates_;  // by the frame's path, or its number written out
};

// The gate a pulsed-wave capture stores in its ultrasound regions (Doppler
// Sample Volume X and Y Position), or why there is none; never throws.
ReferenceMark capturedGate(const RegionCalibration* calibration);

}  // namespace orbelin_gate
