#include "gate/outputs/result_json.h"

#include "assess/assessment.h"

#include "gate/common/physical_units.h"
#include "gate/outputs/json_out.h"
#include "gate/outputs/sensitivity_json.h"
#include "gate/common/structure_names.h"

namespace orbelin_gate {

namespace {

std::string explanationJson(const Explanation& e) {
    const orbelin::Trace& t = e.trace;
    std::vector<std::string> steps;
    for (const std::string& s : t.steps) steps.push_back(jsonString(s));
    std::vector<std::string> scores;
    for (const auto& [label, score] : t.imageScores)
        scores.push_back(JsonObject()
                             .add("label", std::to_string(label))
                             .add("name", jsonString(structureName(label)))
                             .add("score", jsonNumber(score))
                             .str());
    return JsonObject()
        .add("outcome", jsonString(e.outcome))
        .add("reason", e.reason.empty() ? jsonNull() : jsonString(e.reason))
        .add("method", jsonString(t.method))
        .add("way", t.way.empty() ? jsonNull() : jsonString(t.way))
        .add("steps", jsonArray(steps))
        .add("structure_set_confidence",
             t.structureSetConfidence ? jsonNumber(*t.structureSetConfidence) : jsonNull())
        .add("image_scores", jsonArray(scores))
        .str();
}

std::string millimetresJson(int32_t pixels, double centimetresPerPixel) {
    return jsonFixed(physicalMillimetres(pixels, centimetresPerPixel), kMillimetreDecimals);
}

std::string textOrNull(const char* text) { return *text ? jsonString(text) : jsonNull(); }

// The assessment's checks, with the tool's sensitivity last when asked for.
std::string checksJson(const FrameReport& r) {
    std::string checks = orbelin_assess::checksJson(*r.assessment);
    if (!r.sensitivityAsked) return checks;
    checks.pop_back();  // the object's closing brace
    return checks + (checks.size() > 1 ? "," : "") + jsonString("sensitivity") + ":" +
           (r.sensitivity ? sensitivityJson(*r.sensitivity) : jsonNull()) + "}";
}

// The assessment's warnings, then the sensitivity's, in the same form.
std::string warningsJson(const FrameReport& r) {
    std::string warnings = orbelin_assess::warningsJson(*r.assessment);
    if (!r.sensitivity || !r.sensitivity->warning) return warnings;
    const CheckWarning& w = *r.sensitivity->warning;
    warnings.pop_back();  // the array's closing bracket
    return warnings + (warnings.size() > 1 ? "," : "") +
           JsonObject().add("code", jsonString(w.code)).add("message", jsonString(w.message)).str() + "]";
}

// The assessment's words and checks, with the names and values every
// interface gives them.
void addAssessment(JsonObject& o, const FrameReport& r) {
    const OrbelinAssessResult& a = *r.assessment;
    o.add("outcome", jsonString(a.outcome))
        .add("reason", textOrNull(a.reason))
        .add("method", jsonString(a.method))
        .add("way", textOrNull(a.way))
        .add("route", textOrNull(a.route))
        .add("checks", checksJson(r))
        .add("warnings", warningsJson(r));
}

}  // namespace

void addResult(JsonObject& o, const FrameReport& r) {
    const GatePlacement& p = r.result.placement;
    const bool placed = r.result.placed;
    o.add("accepted", jsonBool(r.result.accepted))
        .add("placed", jsonBool(placed))
        .add("x", placed ? std::to_string(p.x) : jsonNull())
        .add("y", placed ? std::to_string(p.y) : jsonNull())
        .add("score", r.result.scored ? jsonNumber(p.score) : jsonNull())
        .add("pixel_spacing_cm", jsonNumber(r.pixelSpacing))
        .add("pixel_spacing_source", jsonString(spacingSourceName(r.spacingSource)))
        .add("physical_x_mm", placed ? millimetresJson(p.x, r.pixelSpacing) : jsonNull())
        .add("physical_y_mm", placed ? millimetresJson(p.y, r.pixelSpacing) : jsonNull());
    addAssessment(o, r);
    if (r.explanation) o.add("explain", explanationJson(*r.explanation));
}

}  // namespace orbelin_gate
