#include "gate/running/dicom_outputs.h"

#include "gate/common/output_error.h"
#include "gate/inputs/frame_input.h"
#include "gate/outputs/dicom_instance.h"
#include "gate/outputs/dicom_sr.h"
#include "gate/outputs/presentation_state.h"

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcfilefo.h>

#include <cstdio>
#include <filesystem>

namespace orbelin_gate {

std::optional<SourceImage> dicomOutputSource(const Options& o) {
    if (!wantsDicomOutputs(o)) return std::nullopt;
    std::error_code ignored;
    const bool folder = std::filesystem::is_directory(o.frame, ignored);
    if (folder || (std::filesystem::exists(o.frame, ignored) && !isDicomPath(o.frame)))
        throw UsageError("--sr and --presentation-state refer to a DICOM image; '" + o.frame + "' is not a DICOM file");
    return readSourceImage(o.frame);
}

namespace {

std::optional<bool> known(int32_t check) {
    if (check == ORBELIN_ASSESS_UNKNOWN) return std::nullopt;
    return check != 0;
}

}  // namespace

FrameFinding findingOf(long frame, const LoadedFrame& f, const Answer& a) {
    FrameFinding finding;
    finding.frame = frame;
    finding.placed = a.result.placed;
    finding.pixelSpacingCm = f.structures.pixelSpacing;
    if (a.result.placed) {
        finding.x = a.result.placement.x;
        finding.y = a.result.placement.y;
        if (a.result.scored) finding.score = a.result.placement.score;
        // The assessment measured the depth and the angle along the beam
        // from the sector's apex (the beam's origin) through the gate.
        const OrbelinAssessResult& r = a.assessment;
        if (r.depthCm.known) finding.depthCm = r.depthCm.value;
        if (r.beamFlowAngleDeg.known) finding.beamFlowAngleDeg = r.beamFlowAngleDeg.value;
        if (r.apexX.known && r.apexY.known) finding.beamOrigin = PixelPoint{r.apexX.value, r.apexY.value};
        finding.inFrame = known(r.inFrame);
        finding.inSector = known(r.inSector);
        finding.inOutflowTract = known(r.inOutflowTract);
    }
    for (int32_t i = 0; i < a.assessment.warningCount; ++i)
        finding.warnings.push_back({a.assessment.warnings[i].code, a.assessment.warnings[i].message});
    if (a.explanation) {
        finding.method = a.explanation->trace.method;
        finding.way = a.explanation->trace.way;
        finding.reason = a.explanation->reason;
    }
    return finding;
}

FrameFinding unreadableFinding(long frame, const std::string& problem) {
    FrameFinding finding;
    finding.frame = frame;
    finding.reason = problem;
    return finding;
}

int writeDicomOutputs(const Options& o, const SourceImage& source, const std::vector<FrameFinding>& findings) {
    int status = kExitOk;
    const auto write = [&](const std::optional<std::string>& path, const char* what, auto build) {
        if (!path) return;
        try {
            saveDicom(*build(source, findings), *path, what);
        } catch (const OutputError& e) {
            std::fprintf(stderr, "orbelin-gate: %s\n", e.what());
            status = kExitOutput;
        }
    };
    write(o.sr, "report", buildMeasurementReport);
    write(o.presentationState, "presentation state", buildPresentationState);
    return status;
}

}  // namespace orbelin_gate
