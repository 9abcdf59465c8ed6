#include "gate/running/cine_frame.h"

#include "gate/common/input_error.h"
#include "gate/common/physical_units.h"
#include "gate/common/text_format.h"
#include "gate/outputs/json_out.h"
#include "gate/outputs/overlay.h"
#include "gate/outputs/result_json.h"
#include "gate/running/dicom_outputs.h"
#include "gate/running/frame_job.h"

#include <exception>

namespace orbelin_gate {

namespace {

JsonObject lineStart(const CineJob& j) {
    JsonObject o = jsonLine();
    o.add("frame", std::to_string(j.frame.number))
        .add("time_ms", j.frame.timeMs ? jsonNumber(*j.frame.timeMs) : jsonNull())
        .add("structures", jsonString(j.structures.where));
    return o;
}

// What a video frame says of itself: its number and time.
std::string frameLabel(const CineFrame& f) {
    return "frame " + std::to_string(f.number) + (f.timeMs ? ", " + formatted("%.1f ms", *f.timeMs) : "");
}

CineFrameDone failed(const CineJob& j, const std::string& message) {
    CineFrameDone d;
    d.json = lineStart(j).add("error", jsonString(message)).str();
    d.point.number = j.frame.number;
    d.point.timeMs = j.frame.timeMs;
    d.point.outcome = Outcome::Error;
    d.finding = unreadableFinding(j.frame.number, message);
    return d;
}

CineFrameDone runJob(CineJob& j, const CineFrameSettings& c) {
    c.frames.decode(j.frame);
    if (!j.frame.problem.empty()) return failed(j, j.frame.problem);
    LoadedFrame f;
    f.frame = j.frame.pixels;
    try {
        SpacingSources spacing;
        spacing.option = c.pixelSpacing;
        spacing.calibration = c.calibration;
        f.structures = readFrameStructures(j.structures, f.frame.size(), spacing);
    } catch (const InputError& e) {
        return failed(j, e.what());
    }
    const Answer a = answerFor(f, c.checks);
    CineFrameDone d;
    d.point.number = j.frame.number;
    d.point.timeMs = j.frame.timeMs;
    d.point.outcome = outcomeOf(a.result);
    // The summary counts why frames were not placed as well as why they were refused.
    d.point.reason = a.explanation->reason;
    d.point.checks = checksOf(a.assessment);
    d.point.pixelSpacingCm = f.structures.pixelSpacing;
    d.point.spacingSource = spacingSourceName(f.structures.spacingSource);
    if (d.point.outcome == Outcome::Placed) {
        d.point.xMm = physicalMillimetres(a.result.placement.x, f.structures.pixelSpacing);
        d.point.yMm = physicalMillimetres(a.result.placement.y, f.structures.pixelSpacing);
        if (a.result.scored) d.point.score = a.result.placement.score;
    }
    FrameReport report;
    report.pixelSpacing = f.structures.pixelSpacing;
    report.spacingSource = f.structures.spacingSource;
    report.result = a.result;
    report.assessment = &a.assessment;
    if (c.explain) report.explanation = &*a.explanation;
    JsonObject o = lineStart(j);
    addResult(o, report);
    d.json = o.str();
    d.refusal = refusalMessage(a);
    if (c.drawOverlays) d.overlay = drawOverlay(f.frame, f.structures, a, frameLabel(j.frame)).image;
    if (c.dicomOutputs) d.finding = findingOf(j.frame.number, f, a);
    return d;
}

}  // namespace

CineFrameDone answerCineFrame(CineJob& j, const CineFrameSettings& c) {
    try {
        return runJob(j, c);
    } catch (const std::exception& e) {
        return failed(j, std::string("the tool failed: ") + e.what());
    }
}

}  // namespace orbelin_gate
