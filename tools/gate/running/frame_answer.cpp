#include "gate/running/frame_answer.h"

#include "gate/common/physical_units.h"
#include "gate/common/text_format.h"
#include "gate/outputs/check_tally.h"
#include "gate/outputs/json_out.h"
#include "gate/outputs/result_json.h"
#include "gate/running/frame_evaluation.h"
#include "gate/running/gate_call.h"
#include "gate/outputs/evaluation_report.h"
#include "gate/running/outline_sensitivity.h"

namespace orbelin_gate {

namespace {

// The library's answer for a frame and its assessment, from one run of the
// placement: the assessment's, whose result is the exported function's to the bit.
Answer answerFor(const LoadedFrame& f, const CheckSettings& settings) {
    const std::optional<orbelin_assess::Sector> held = f.sector ? f.sector->held() : std::nullopt;
    orbelin_assess::Assessment checked = assessCall(f.frame, f.structures, settings, held ? &*held : nullptr);
    if (f.sector) f.sector->handOn(checked.sector.fan);
    const orbelin_assess::CallResult& r = checked.explanation.result;
    Answer a;
    a.result = GateResult{r.served, r.placed, r.scored, r.placement};
    a.explanation = std::move(checked.explanation);
    a.assessment = checked.result;
    a.sector = checked.sector;
    return a;
}

// The members that name the frame, first in its line.
JsonObject lineStart(const FrameName& n) {
    JsonObject o = jsonLine();
    if (n.inRecording)
        o.add("frame", std::to_string(n.number)).add("time_ms", n.timeMs ? jsonNumber(*n.timeMs) : jsonNull());
    else
        o.add("frame", jsonString(n.path));
    return o.add("structures", jsonString(n.structures));
}

// What the frame's stderr lines begin with: nothing for a run's only frame.
std::string whereOnStderr(const FrameName& n) {
    if (n.alone) return "";
    return n.inRecording ? "frame " + std::to_string(n.number) : n.path;
}

// The overlay's first line for a recording's frame: its number and time.
std::string overlayLabel(const FrameName& n) {
    if (!n.inRecording) return "";
    return "frame " + std::to_string(n.number) + (n.timeMs ? ", " + formatted("%.1f ms", *n.timeMs) : "");
}

Outcome outcomeOf(const GateResult& r) {
    if (!r.accepted) return Outcome::Refused;
    return r.placed ? Outcome::Placed : Outcome::NotPlaced;
}

GateChecks checksOf(const OrbelinAssessResult& r) {
    GateChecks c;
    for (int32_t i = 0; i < r.warningCount; ++i) c.warnings.push_back({r.warnings[i].code, r.warnings[i].message});
    if (r.depthCm.known) c.depthCm = r.depthCm.value;
    if (r.beamFlowAngleDeg.known) c.beamFlowAngleDeg = r.beamFlowAngleDeg.value;
    if (r.valveDistanceMm.known) c.valveDistanceMm = r.valveDistanceMm.value;
    return c;
}

// What to say of a call the library refused or failed; empty for a served call.
std::string refusalMessage(const Answer& a) {
    if (a.result.accepted) return "";
    const Explanation& e = *a.explanation;
    const std::string reason = e.reason.empty() ? "no reason given" : e.reason;
    if (e.outcome == "failed") return "the call failed: " + reason;
    return "the library refused the call: " + reason;
}

FramePoint pointOf(const FrameName& n, const LoadedFrame& f, const Answer& a, const GateChecks& checks) {
    FramePoint p;
    p.number = n.number;
    p.timeMs = n.timeMs;
    p.outcome = outcomeOf(a.result);
    // The summary counts why frames were not placed as well as why they were refused.
    p.reason = a.explanation->reason;
    p.checks = checks;
    p.pixelSpacingCm = f.structures.pixelSpacing;
    p.spacingSource = spacingSourceName(f.structures.spacingSource);
    if (p.outcome == Outcome::Placed) {
        p.xMm = physicalMillimetres(a.result.placement.x, f.structures.pixelSpacing);
        p.yMm = physicalMillimetres(a.result.placement.y, f.structures.pixelSpacing);
        if (a.result.scored) p.score = a.result.placement.score;
    }
    return p;
}

std::optional<bool> known(int32_t check) {
    if (check == ORBELIN_ASSESS_UNKNOWN) return std::nullopt;
    return check != 0;
}

// The gate, the method and the way (from the explanation) or the reason;
// the assessment's checks of the gate and its warnings.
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
    finding.method = a.explanation->trace.method;
    finding.way = a.explanation->trace.way;
    finding.reason = a.explanation->reason;
    return finding;
}

std::string reportOf(const FrameName& n, const LoadedFrame& f, const Answer& a, const GateChecks& checks,
                     bool summarised) {
    const std::string where = terminalText(whereOnStderr(n));
    std::string report;
    if (f.spacingOverridden)
        report += "orbelin-gate: " + (where.empty() ? "" : where + ": ") + "warning: " +
                  terminalText(*f.spacingOverridden) + "\n";
    if (const std::string refusal = refusalMessage(a); !refusal.empty())
        report += "orbelin-gate: " + (where.empty() ? "" : where + ": ") + refusal + "\n";
    for (const CheckWarning& w : checks.warnings)
        if (!summarised || !aboutTheRecording(w)) report += warningLine(where, w);
    return report;
}

}  // namespace

FrameDone answerFrame(const LoadedFrame& f, const FrameName& n, const FrameSettings& settings) {
    const Answer a = answerFor(f, settings.checks);
    FrameDone d;
    FrameReport report;
    report.pixelSpacing = f.structures.pixelSpacing;
    report.spacingSource = f.structures.spacingSource;
    report.result = a.result;
    report.assessment = &a.assessment;
    if (settings.explain) report.explanation = &*a.explanation;
    std::optional<OutlineSensitivity> sensitivity;
    report.sensitivityAsked = settings.checks.sensitivityLimitMm.has_value();
    if (report.sensitivityAsked && a.result.accepted && a.result.placed) {
        sensitivity = outlineSensitivity(f.frame, f.structures, a.result, settings.checks);
        report.sensitivity = &*sensitivity;
    }
    JsonObject line = lineStart(n);
    addResult(line, report);
    GateChecks checks = checksOf(a.assessment);
    if (sensitivity && sensitivity->warning) checks.warnings.push_back(*sensitivity->warning);
    d.point = pointOf(n, f, a, checks);
    d.finding = findingOf(n.number, f, a);
    if (sensitivity) {
        if (sensitivity->warning) d.finding.warnings.push_back({sensitivity->warning->code, sensitivity->warning->message});
        d.finding.sensitivity = std::make_shared<const OutlineSensitivity>(std::move(*sensitivity));
    }
    if (settings.evaluate) {
        const std::string failure = d.point.outcome == Outcome::Refused ? "refused: " + d.point.reason
                                                                        : "not placed: " + d.point.reason;
        d.point.evaluation = evaluateFrame(n, referenceOf(n, f.captured, settings.references), d.finding, failure,
                                           a.assessment.gateLengthMm);
        line.add("evaluation", evaluationMemberJson(*d.point.evaluation));
    }
    d.line = line.str();
    d.report = reportOf(n, f, a, checks, settings.summarised);
    if (settings.overlay) d.overlay = drawOverlay(f.frame, f.structures, a, overlayLabel(n));
    return d;
}

FrameDone unreadableFrame(const FrameName& n, const std::string& problem, const FrameSettings& settings,
                          const ReferenceMark& captured) {
    FrameDone d;
    JsonObject line = lineStart(n).add("error", jsonString(problem));
    d.point.number = n.number;
    d.point.timeMs = n.timeMs;
    d.point.outcome = Outcome::Error;
    d.finding.frame = n.number;
    d.finding.reason = problem;
    if (settings.evaluate) {
        // No sample volume is measured without a frame; none is needed without a gate.
        d.point.evaluation =
            evaluateFrame(n, referenceOf(n, captured, settings.references), d.finding, "error: " + problem, 0.0);
        line.add("evaluation", evaluationMemberJson(*d.point.evaluation));
    }
    d.line = line.str();
    return d;
}

}  // namespace orbelin_gate
