#include "gate/outputs/evaluation_report.h"

#include "gate/common/physical_units.h"
#include "gate/common/text_format.h"
#include "gate/outputs/json_out.h"

#include <algorithm>
#include <cmath>

namespace orbelin_gate {

namespace {

std::string millimetres(double v) { return jsonFixed(v, kMillimetreDecimals); }
std::string optionalMillimetres(const std::optional<double>& v) { return v ? millimetres(*v) : jsonNull(); }
// Shares to a tenth of a percent: the runs compared are of hundreds of frames.
std::string share(double v) { return jsonFixed(v, 3); }

// The value at or below which `fraction` of the sorted values lie: the
// nearest rank, so that it is always one of the errors measured.
double nearestRank(const std::vector<double>& sorted, double fraction) {
    const size_t rank = static_cast<size_t>(std::ceil(fraction * static_cast<double>(sorted.size())));
    return sorted[std::max<size_t>(rank, 1) - 1];
}

double median(const std::vector<double>& sorted) {
    const size_t half = sorted.size() / 2;
    return sorted.size() % 2 ? sorted[half] : (sorted[half - 1] + sorted[half]) / 2.0;
}

ErrorSpread spreadOf(const std::vector<const FrameEvaluation*>& frames) {
    ErrorSpread s;
    std::vector<double> errors;
    long inVolume = 0;
    bool volumeKnown = true;
    for (const FrameEvaluation* e : frames) {
        ++s.compared;
        if (!e->comparison) continue;
        ++s.withGate;
        errors.push_back(e->comparison->distanceMm);
        if (!e->comparison->withinSampleVolume) volumeKnown = false;
        else if (*e->comparison->withinSampleVolume) ++inVolume;
    }
    std::sort(errors.begin(), errors.end());
    for (double limit : kWithinMm) {
        const auto within = std::count_if(errors.begin(), errors.end(), [&](double e) { return e <= limit; });
        s.withinShares.push_back(s.compared ? static_cast<double>(within) / static_cast<double>(s.compared) : 0.0);
    }
    if (errors.empty()) return s;
    s.medianMm = median(errors);
    s.p90Mm = nearestRank(errors, 0.9);
    s.maxMm = errors.back();
    if (volumeKnown) s.withinSampleVolumeShare = static_cast<double>(inVolume) / static_cast<double>(s.compared);
    return s;
}

std::string spreadJson(const ErrorSpread& s) {
    JsonObject within;
    for (size_t i = 0; i < s.withinShares.size(); ++i)
        within.add(jsonFixed(kWithinMm[i], 1), s.compared ? share(s.withinShares[i]) : jsonNull());
    return JsonObject()
        .add("compared", std::to_string(s.compared))
        .add("with_gate", std::to_string(s.withGate))
        .add("without_gate", std::to_string(s.compared - s.withGate))
        .add("median_mm", optionalMillimetres(s.medianMm))
        .add("p90_mm", optionalMillimetres(s.p90Mm))
        .add("max_mm", optionalMillimetres(s.maxMm))
        .add("within_mm", within.str())
        .add("within_sample_volume", s.withinSampleVolumeShare ? share(*s.withinSampleVolumeShare) : jsonNull())
        .str();
}

std::string groupsJson(const std::map<std::string, ErrorSpread>& groups) {
    JsonObject o;
    for (const auto& [name, spread] : groups) o.add(name, spreadJson(spread));
    return o.str();
}

std::string listJson(const std::vector<std::pair<std::string, std::string>>& frames, const char* why) {
    std::vector<std::string> items;
    for (const auto& [frame, reason] : frames)
        items.push_back(JsonObject().add("frame", frame).add(why, jsonString(reason)).str());
    return jsonArray(items);
}

std::string spreadText(const ErrorSpread& s) {
    std::string t = std::to_string(s.compared) + " compared, " + std::to_string(s.compared - s.withGate) + " without a gate";
    if (s.medianMm) t += formatted("; error median %.2f mm, 90th percentile %.2f mm, max %.2f mm", *s.medianMm, *s.p90Mm, *s.maxMm);
    if (s.compared) {
        t += "; within";
        for (size_t i = 0; i < s.withinShares.size(); ++i)
            t += formatted(i ? ", %.0f mm %.1f %%" : " %.0f mm %.1f %%", kWithinMm[i], 100.0 * s.withinShares[i]);
    }
    return t;
}

}  // namespace

std::string evaluationMemberJson(const FrameEvaluation& e) {
    JsonObject o;
    if (!e.reference.at)
        return o.add("reference", jsonNull()).add("not_compared", jsonString(e.reference.whyNone)).str();
    o.add("reference", JsonObject()
                           .add("x", jsonNumber(e.reference.at->x))
                           .add("y", jsonNumber(e.reference.at->y))
                           .add("source", jsonString(e.reference.source))
                           .str());
    const GateComparison* c = e.comparison ? &*e.comparison : nullptr;
    o.add("error_mm", c ? millimetres(c->distanceMm) : jsonNull())
        .add("along_beam_mm", c ? optionalMillimetres(c->alongMm) : jsonNull())
        .add("across_beam_mm", c ? optionalMillimetres(c->acrossMm) : jsonNull())
        .add("within_sample_volume", c && c->withinSampleVolume ? jsonBool(*c->withinSampleVolume) : jsonNull())
        .add("failure", c ? jsonNull() : jsonString(e.failure));
    return o.str();
}

EvaluationSummary summariseEvaluation(const std::vector<FrameEvaluation>& frames) {
    EvaluationSummary s;
    s.frames = static_cast<long>(frames.size());
    std::vector<const FrameEvaluation*> compared;
    std::map<std::string, std::vector<const FrameEvaluation*>> byMethod, byWay;
    for (const FrameEvaluation& e : frames) {
        if (!e.reference.at) {
            s.notCompared.emplace_back(e.frame, e.reference.whyNone);
            continue;
        }
        compared.push_back(&e);
        if (!e.comparison) s.failures.emplace_back(e.frame, e.failure);
        const std::string method = e.method.empty() ? "none" : e.method;
        byMethod[method].push_back(&e);
        byWay[e.way.empty() ? method + " no way" : method + " " + e.way].push_back(&e);
    }
    s.all = spreadOf(compared);
    for (const auto& [name, group] : byMethod) s.byMethod[name] = spreadOf(group);
    for (const auto& [name, group] : byWay) s.byWay[name] = spreadOf(group);
    return s;
}

std::string evaluationSummaryJson(const EvaluationSummary& s) {
    const JsonObject o = JsonObject()
                             .add("frames", std::to_string(s.frames))
                             .add("all", spreadJson(s.all))
                             .add("by_method", groupsJson(s.byMethod))
                             .add("by_way", groupsJson(s.byWay))
                             .add("without_gate", listJson(s.failures, "reason"))
                             .add("not_compared", listJson(s.notCompared, "why"));
    return jsonLine().add("evaluation", o.str()).str();
}

std::string evaluationSummaryText(const EvaluationSummary& s) {
    std::string t = "evaluation of " + std::to_string(s.frames) + " frames: " + spreadText(s.all) + "\n";
    for (const auto& [name, spread] : s.byWay) t += "  " + name + ": " + spreadText(spread) + "\n";
    for (const auto& [frame, reason] : s.failures) t += "  no gate on " + frame + ": " + reason + "\n";
    if (!s.notCompared.empty())
        t += "  " + std::to_string(s.notCompared.size()) + " frames without a reference gate, first: " +
             s.notCompared.front().first + ": " + s.notCompared.front().second + "\n";
    return t;
}

}  // namespace orbelin_gate
