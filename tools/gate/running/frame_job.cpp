#include "gate/running/frame_job.h"

#include "gate/common/input_error.h"
#include "gate/inputs/dicom_seg.h"
#include "gate/inputs/file_access.h"
#include "gate/inputs/frame_input.h"
#include "gate/outputs/result_json.h"

namespace orbelin_gate {

LoadedFrame loadFrame(const std::string& framePath, const std::string& structuresPath,
                      std::optional<double> spacingOption, const SegmentMap& segments) {
    InputFrame input = readFrame(framePath);
    LoadedFrame f;
    f.frame = input.pixels;
    SpacingSources spacing;
    spacing.option = spacingOption;
    if (input.calibration) spacing.calibration = &*input.calibration;
    if (!isDicomPath(structuresPath)) {
        f.structures = readStructures(structuresPath, f.frame.size(), spacing);
        return f;
    }
    requireReadable(structuresPath);
    if (!input.calibration)
        throw InputError("'" + structuresPath + "' is a DICOM segmentation: the frame must be the DICOM image it "
                         "segments, not '" + framePath + "'");
    const SegmentedImage image{framePath, input.instanceUid, 1, f.frame.size()};
    const Segmentation segmentation = Segmentation::open(structuresPath, image, segments);
    f.structures = segmentationStructures(segmentation.masksOn(1), structuresPath, spacing);
    return f;
}

Answer answerFor(const LoadedFrame& f, const CheckSettings& settings) {
    Answer a;
    a.result = callLibrary(f.frame, f.structures);
    orbelin_assess::Assessment checked = assessCall(f.frame, f.structures, settings);
    a.explanation = std::move(checked.explanation);
    a.assessment = checked.result;
    a.sector = checked.sector;
    return a;
}

GateChecks checksOf(const OrbelinAssessResult& r) {
    GateChecks c;
    for (int32_t i = 0; i < r.warningCount; ++i) c.warnings.push_back({r.warnings[i].code, r.warnings[i].message});
    if (r.depthCm.known) c.depthCm = r.depthCm.value;
    if (r.beamFlowAngleDeg.known) c.beamFlowAngleDeg = r.beamFlowAngleDeg.value;
    return c;
}

std::string refusalMessage(const Answer& a) {
    if (a.result.accepted || !a.explanation) return "";
    const Explanation& e = *a.explanation;
    const std::string reason = e.reason.empty() ? "no reason given" : e.reason;
    if (e.outcome == "failed") return "the call failed: " + reason;
    return "the library refused the call: " + reason;
}

Outcome outcomeOf(const GateResult& r) {
    if (!r.accepted) return Outcome::Refused;
    return r.placed ? Outcome::Placed : Outcome::NotPlaced;
}

std::string answerJson(const std::string& framePath, const std::string& structuresPath,
                       const LoadedFrame& f, const Answer& a, bool explain) {
    FrameReport report;
    report.framePath = framePath;
    report.structuresPath = structuresPath;
    report.pixelSpacing = f.structures.pixelSpacing;
    report.spacingSource = f.structures.spacingSource;
    report.result = a.result;
    report.assessment = &a.assessment;
    if (explain) report.explanation = &*a.explanation;
    return reportJson(report);
}

FrameLine runFrameJob(const std::string& framePath, const std::string& structuresPath, const SegmentMap& segments,
                      const Options& o) {
    LoadedFrame f;
    try {
        f = loadFrame(framePath, structuresPath, o.pixelSpacing, segments);
    } catch (const InputError& e) {
        return {errorJson(framePath, structuresPath, e.what()), Outcome::Error, "", {}};
    }
    const Answer a = answerFor(f, o.checks);
    return {answerJson(framePath, structuresPath, f, a, o.explain), outcomeOf(a.result), refusalMessage(a),
            checksOf(a.assessment)};
}

}  // namespace orbelin_gate
