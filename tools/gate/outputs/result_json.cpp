#include "gate/outputs/result_json.h"

#include "assess/assessment.h"

#include "gate/common/physical_units.h"
#include "gate/outputs/json_out.h"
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

// The assessment's words and checks, with the names and values every
// interface gives them.
void addAssessment(JsonObject& o, const OrbelinAssessResult& a) {
    o.add("outcome", jsonString(a.outcome))
        .add("reason", textOrNull(a.reason))
        .add("method", jsonString(a.method))
        .add("way", textOrNull(a.way))
        .add("route", textOrNull(a.route))
        .add("checks", orbelin_assess::checksJson(a))
        .add("warnings", orbelin_assess::warningsJson(a));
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
    addAssessment(o, *r.assessment);
    if (r.explanation) o.add("explain", explanationJson(*r.explanation));
}

}  // namespace orbelin_gate
