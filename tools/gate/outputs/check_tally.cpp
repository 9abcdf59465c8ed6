#include "gate/outputs/check_tally.h"

#include "gate/common/text_format.h"
#include "gate/outputs/json_out.h"

#include <algorithm>
#include <numeric>

namespace orbelin_gate {

namespace {

// Centimetres, degrees and millimetres to a hundredth, as the checks give them.
constexpr int kDecimals = 2;

std::optional<Range> rangeOf(const std::vector<double>& v) {
    if (v.empty()) return std::nullopt;
    const auto [low, high] = std::minmax_element(v.begin(), v.end());
    return Range{std::accumulate(v.begin(), v.end(), 0.0) / static_cast<double>(v.size()), *low, *high};
}

std::string rangeJson(const std::vector<double>& v) {
    const std::optional<Range> r = rangeOf(v);
    if (!r) return jsonNull();
    return JsonObject()
        .add("mean", jsonFixed(r->mean, kDecimals))
        .add("min", jsonFixed(r->min, kDecimals))
        .add("max", jsonFixed(r->max, kDecimals))
        .str();
}

std::string rangeText(const char* what, const std::vector<double>& v, const char* unit) {
    const std::optional<Range> r = rangeOf(v);
    if (!r) return "";
    return formatted("  %s mean %.2f %s, %.2f to %.2f (%zu frames)\n", what, r->mean, unit, r->min, r->max, v.size());
}

}  // namespace

bool aboutTheRecording(const CheckWarning& w) { return w.code == "pixel_size_implausible"; }

std::string warningLine(const std::string& where, const CheckWarning& w) {
    return "orbelin-gate: " + (where.empty() ? "" : terminalText(where) + ": ") + "warning: " + w.code + ": " +
           terminalText(w.message) + "\n";
}

void CheckTally::add(const GateChecks& c) {
    std::vector<std::string> codes;
    for (const CheckWarning& w : c.warnings) {
        if (std::find(codes.begin(), codes.end(), w.code) == codes.end()) codes.push_back(w.code);
        if (aboutTheRecording(w) && std::none_of(recordingWarnings_.begin(), recordingWarnings_.end(),
                                           [&](const CheckWarning& seen) { return seen.message == w.message; }))
            recordingWarnings_.push_back(w);
    }
    for (const std::string& code : codes) ++framesPerCode_[code];
    if (c.depthCm) depths_.push_back(*c.depthCm);
    if (c.beamFlowAngleDeg) angles_.push_back(*c.beamFlowAngleDeg);
    if (c.valveDistanceMm) valveDistances_.push_back(*c.valveDistanceMm);
}

std::string CheckTally::warningsJson() const {
    JsonObject o;
    for (const auto& [code, frames] : framesPerCode_) o.add(code, std::to_string(frames));
    return o.str();
}

std::string CheckTally::recordingWarningsJson() const {
    std::vector<std::string> items;
    for (const CheckWarning& w : recordingWarnings_)
        items.push_back(JsonObject().add("code", jsonString(w.code)).add("message", jsonString(w.message)).str());
    return jsonArray(items);
}

std::string CheckTally::depthJson() const { return rangeJson(depths_); }
std::string CheckTally::angleJson() const { return rangeJson(angles_); }
std::string CheckTally::valveDistanceJson() const { return rangeJson(valveDistances_); }

std::string CheckTally::text() const {
    std::string t;
    for (const CheckWarning& w : recordingWarnings_) t += "  warning: " + w.code + ": " + w.message + "\n";
    if (!framesPerCode_.empty()) {
        t += "  frames warned:";
        bool first = true;
        for (const auto& [code, frames] : framesPerCode_) {
            t += (first ? " " : ", ") + code + " " + std::to_string(frames);
            first = false;
        }
        t += "\n";
    }
    t += rangeText("depth", depths_, "cm");
    t += rangeText("beam-flow angle", angles_, "degrees");
    t += rangeText("valve distance", valveDistances_, "mm");
    return t;
}

}  // namespace orbelin_gate
