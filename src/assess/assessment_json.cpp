#include "assess/assessment.h"

#include "assess/json_text.h"

#include <string>
#include <utility>
#include <vector>

namespace orbelin_assess {

namespace {

// Millimetres, pixels, centimetres and degrees are written to 0.01.
constexpr int kDecimals = 2;

std::string quoted(const char* text) { return jsonString(text); }

std::string textOrNull(const char* text) { return *text ? quoted(text) : "null"; }

// The assessment forms only finite numbers.
std::string fixed(double v) { return jsonFixed(v, kDecimals); }

std::string number(const OrbelinAssessNumber& n) { return n.known ? fixed(n.value) : "null"; }

std::string yesNo(int32_t v) {
    if (v == ORBELIN_ASSESS_UNKNOWN) return "null";
    return v ? "true" : "false";
}

class Object {
public:
    Object& add(const char* key, std::string value) {
        text_ += (text_.size() > 1 ? ",\"" : "\"") + std::string(key) + "\":" + value;
        return *this;
    }
    std::string str() const { return text_ + "}"; }

private:
    std::string text_ = "{";
};

}  // namespace

std::string checksJson(const OrbelinAssessResult& r) {
    const std::string apex = r.apexX.known ? Object().add("x", number(r.apexX)).add("y", number(r.apexY)).str()
                                           : "null";
    return Object()
        .add("in_frame", yesNo(r.inFrame))
        .add("in_sector", yesNo(r.inSector))
        .add("sector", quoted(r.sectorSource))
        .add("apex", apex)
        .add("apex_reference_offset_px", number(r.apexReferenceOffsetPx))
        .add("depth_cm", number(r.depthCm))
        .add("beam_flow_angle_deg", number(r.beamFlowAngleDeg))
        .add("flow_from", textOrNull(r.flowFrom))
        .add("in_outflow_tract", yesNo(r.inOutflowTract))
        .add("outflow_tract_margin_mm", number(r.outflowTractMarginMm))
        .add("gate_length_mm", fixed(r.gateLengthMm))
        .add("valve_distance_mm", number(r.valveDistanceMm))
        .add("valve_from", textOrNull(r.valveFrom))
        .str();
}

std::string warningsJson(const OrbelinAssessResult& r) {
    std::string out = "[";
    for (int32_t i = 0; i < r.warningCount; ++i)
        out += (i ? "," : "") +
               Object().add("code", quoted(r.warnings[i].code)).add("message", quoted(r.warnings[i].message)).str();
    return out + "]";
}

std::string assessmentJson(const OrbelinAssessResult& r) {
    return Object()
        .add("served", r.served ? "true" : "false")
        .add("placed", r.placed ? "true" : "false")
        .add("x", r.placed ? std::to_string(r.x) : "null")
        .add("y", r.placed ? std::to_string(r.y) : "null")
        .add("score", r.scored ? jsonShortest(r.score) : "null")
        .add("outcome", quoted(r.outcome))
        .add("reason", textOrNull(r.reason))
        .add("method", quoted(r.method))
        .add("way", textOrNull(r.way))
        .add("route", textOrNull(r.route))
        .add("checks", checksJson(r))
        .add("warnings", warningsJson(r))
        .str();
}

}  // namespace orbelin_assess
