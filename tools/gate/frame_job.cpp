#include "gate/frame_job.h"

#include "gate/frame_input.h"
#include "gate/input_error.h"
#include "gate/result_json.h"

namespace orbelin_gate {

LoadedFrame loadFrame(const std::string& framePath, const std::string& structuresPath,
                      std::optional<double> spacingOption) {
    LoadedFrame f;
    f.frame = readFrame(framePath);
    f.structures = readStructures(structuresPath, f.frame.size(), spacingOption);
    return f;
}

Outcome outcomeOf(const GateResult& r) {
    if (!r.accepted) return Outcome::Refused;
    return r.placed ? Outcome::Placed : Outcome::NotPlaced;
}

FrameLine runFrameJob(const std::string& framePath, const std::string& structuresPath,
                      std::optional<double> spacingOption, bool explain) {
    LoadedFrame f;
    try {
        f = loadFrame(framePath, structuresPath, spacingOption);
    } catch (const InputError& e) {
        return {errorJson(framePath, structuresPath, e.what()), Outcome::Error};
    }
    FrameReport report;
    report.framePath = framePath;
    report.structuresPath = structuresPath;
    report.pixelSpacing = f.structures.pixelSpacing;
    report.result = callLibrary(f.frame, f.structures);
    std::optional<Explanation> explanation;
    if (explain) {
        explanation = explainCall(f.frame, f.structures);
        report.explanation = &*explanation;
    }
    return {reportJson(report), outcomeOf(report.result)};
}

}  // namespace orbelin_gate
