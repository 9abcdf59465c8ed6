#pragma once
// What the DICOM outputs say of one frame of the source image: the gate the
// library placed there, or why it placed none.
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orbelin_gate {

struct OutlineSensitivity;  // gate/common/outline_sensitivity.h

struct PixelPoint {
    double x = 0.0, y = 0.0;
};

// A warning of the assessment: its stable code and its sentence.
struct FindingWarning {
    std::string code, message;
};

struct FrameFinding {
    long frame = 1;  // 1-based frame number in the source image
    bool placed = false;
    int x = 0, y = 0;            // the gate in pixels, when placed
    std::optional<float> score;  // when placed and scored
    std::string method;          // "A", "B" or "none"
    std::string way;             // the way the method took; empty when it took none
    std::string reason;          // why no gate was placed; empty when placed
    double pixelSpacingCm = 0.0;
    // From the assessment of the gate, when it has been made.
    std::optional<double> depthCm;
    std::optional<double> beamFlowAngleDeg;
    std::optional<PixelPoint> beamOrigin;  // where the beam through the gate starts
    // The assessment's checks of the gate, each when it could be made, and
    // its warnings (of the frame as well as of the gate).
    std::optional<bool> inFrame, inSector, inOutflowTract;
    std::vector<FindingWarning> warnings;
    // How far one-pixel changes of the outlines move the gate, when the run
    // asked (--sensitivity) and the frame placed one; its warning is among
    // the warnings.
    std::shared_ptr<const OutlineSensitivity> sensitivity;
};

}  // namespace orbelin_gate
