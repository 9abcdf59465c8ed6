#include "gate/running/frame_evaluation.h"

#include "gate/outputs/json_out.h"
#include "gate/running/frame_answer.h"

namespace orbelin_gate {

ReferenceMark referenceOf(const FrameName& n, const ReferenceMark& captured, const ReferenceGates* references) {
    if (!references) return captured;
    return n.inRecording ? references->forNumber(n.number) : references->forFile(n.path);
}

FrameEvaluation evaluateFrame(const FrameName& n, const ReferenceMark& reference, const FrameFinding& finding,
                              const std::string& failure, double sampleVolumeMm) {
    FrameEvaluation e;
    e.frame = n.inRecording ? std::to_string(n.number) : jsonString(n.path);
    e.reference = reference;
    e.method = finding.method == "none" ? "" : finding.method;
    e.way = finding.way;
    if (!reference.at) return e;
    if (!finding.placed) {
        e.failure = failure;
        return e;
    }
    e.comparison = compareGates(PixelPoint{static_cast<double>(finding.x), static_cast<double>(finding.y)},
                                *reference.at, finding.beamOrigin, finding.pixelSpacingCm, sampleVolumeMm);
    return e;
}

}  // namespace orbelin_gate
