#include "gate/outputs/cine_summary.h"

#include "gate/common/physical_units.h"
#include "gate/common/text_format.h"
#include "gate/outputs/json_out.h"

#include <algorithm>
#include <cmath>

namespace orbelin_gate {

namespace {

double mean(const std::vector<double>& v) {
    double sum = 0;
    for (double x : v) sum += x;
    return sum / static_cast<double>(v.size());
}

double populationSd(const std::vector<double>& v, double m) {
    double sum = 0;
    for (double x : v) sum += (x - m) * (x - m);
    return std::sqrt(sum / static_cast<double>(v.size()));
}

Spread spreadOf(const std::vector<const FramePoint*>& placed) {
    std::vector<double> xs, ys;
    for (const FramePoint* p : placed) {
        xs.push_back(*p->xMm);
        ys.push_back(*p->yMm);
    }
    Spread s;
    s.meanX = mean(xs);
    s.meanY = mean(ys);
    s.sdX = populationSd(xs, s.meanX);
    s.sdY = populationSd(ys, s.meanY);
    // The first pair is the largest so far, a still one (0 mm) included.
    for (size_t i = 1; i < placed.size(); ++i) {
        const double jump = std::hypot(xs[i] - xs[i - 1], ys[i] - ys[i - 1]);
        if (i == 1 || jump > s.largestJump) {
            s.largestJump = jump;
            s.jumpFrom = placed[i - 1]->number;
            s.jumpTo = placed[i]->number;
        }
    }
    return s;
}

std::string recordingGateJson(const std::optional<RecordingGate>& g) {
    if (!g) return JsonObject().add("frame", jsonNull()).add("why_none", jsonString("no frame placed a gate")).str();
    std::vector<std::string> frames;
    for (long f : g->frames) frames.push_back(std::to_string(f));
    return JsonObject()
        .add("frame", std::to_string(g->frame))
        .add("x_mm", jsonFixed(g->xMm, kMillimetreDecimals))
        .add("y_mm", jsonFixed(g->yMm, kMillimetreDecimals))
        .add("distance_median_mm", jsonFixed(g->medianDistanceMm, kMillimetreDecimals))
        .add("distance_max_mm", jsonFixed(g->largestDistanceMm, kMillimetreDecimals))
        .add("from_frames", jsonArray(frames))
        .str();
}

std::string reasonsJson(const std::map<std::string, long>& reasons) {
    JsonObject o;
    for (const auto& [reason, count] : reasons) o.add(reason, std::to_string(count));
    return o.str();
}

std::string millimetres(double v) { return jsonFixed(v, kMillimetreDecimals); }

std::string pair(double x, double y) { return JsonObject().add("x", millimetres(x)).add("y", millimetres(y)).str(); }

long count(const CineSummary& s, Outcome o) {
    const auto found = s.counts.find(o);
    return found == s.counts.end() ? 0 : found->second;
}

}  // namespace

CineSummary summarise(const std::vector<FramePoint>& points) {
    CineSummary s;
    s.frames = static_cast<long>(points.size());
    std::vector<const FramePoint*> placed;
    std::vector<double> scores;
    for (const FramePoint& p : points) {
        ++s.counts[p.outcome];
        s.checks.add(p.checks);
        if (p.outcome == Outcome::NotPlaced) ++s.notPlacedReasons[p.reason];
        if (p.outcome == Outcome::Refused) ++s.refusedReasons[p.reason];
        if (p.outcome != Outcome::Placed || !p.xMm || !p.yMm) continue;
        placed.push_back(&p);
        if (p.score) scores.push_back(*p.score);
    }
    if (!placed.empty()) s.gate = spreadOf(placed);
    s.recording = recordingGate(placedGates(points));
    if (!scores.empty()) {
        s.scoreMean = mean(scores);
        s.scoreMin = static_cast<float>(*std::min_element(scores.begin(), scores.end()));
    }
    return s;
}

// What a recording's and a batch's summaries both begin with: the frames and their outcomes.
JsonObject outcomesJson(const CineSummary& s) {
    JsonObject o;
    o.add("frames", std::to_string(s.frames))
        .add("placed", std::to_string(count(s, Outcome::Placed)))
        .add("not_placed", std::to_string(count(s, Outcome::NotPlaced)))
        .add("refused", std::to_string(count(s, Outcome::Refused)))
        .add("errors", std::to_string(count(s, Outcome::Error)))
        .add("not_placed_reasons", reasonsJson(s.notPlacedReasons))
        .add("refused_reasons", reasonsJson(s.refusedReasons));
    return o;
}

// And what they both end with: the scores and the checks.
void addScoresAndChecks(JsonObject& o, const CineSummary& s) {
    o.add("score_mean", s.scoreMean ? jsonNumber(*s.scoreMean) : jsonNull())
        .add("score_min", s.scoreMin ? jsonNumber(*s.scoreMin) : jsonNull())
        .add("warnings", s.checks.warningsJson())
        .add("recording_warnings", s.checks.recordingWarningsJson())
        .add("depth_cm", s.checks.depthJson())
        .add("beam_flow_angle_deg", s.checks.angleJson())
        .add("valve_distance_mm", s.checks.valveDistanceJson());
}

std::string summaryJson(const CineSummary& s) {
    JsonObject o = outcomesJson(s);
    if (s.gate) {
        const bool jumped = s.gate->jumpFrom != s.gate->jumpTo;  // two placed frames at least
        o.add("gate_mean_mm", pair(s.gate->meanX, s.gate->meanY))
            .add("gate_sd_mm", pair(s.gate->sdX, s.gate->sdY))
            .add("largest_jump_mm", jumped ? millimetres(s.gate->largestJump) : jsonNull())
            .add("largest_jump_frames",
                 jumped ? jsonArray({std::to_string(s.gate->jumpFrom), std::to_string(s.gate->jumpTo)}) : jsonNull());
    } else {
        o.add("gate_mean_mm", jsonNull()).add("gate_sd_mm", jsonNull()).add("largest_jump_mm", jsonNull())
            .add("largest_jump_frames", jsonNull());
    }
    o.add("recording_gate", recordingGateJson(s.recording));
    addScoresAndChecks(o, s);
    return jsonLine().add("summary", o.str()).str();
}

std::string batchSummaryJson(const CineSummary& s, const std::vector<std::string>& entriesInError) {
    std::vector<std::string> names;
    for (const std::string& e : entriesInError) names.push_back(jsonString(e));
    JsonObject o = outcomesJson(s);
    o.add("entries_in_error", jsonArray(names));
    addScoresAndChecks(o, s);
    return jsonLine().add("summary", o.str()).str();
}

std::string summaryText(const CineSummary& s) {
    std::string t = std::to_string(s.frames) + " frames: " + std::to_string(count(s, Outcome::Placed)) +
                    " placed, " + std::to_string(count(s, Outcome::NotPlaced)) + " not placed, " +
                    std::to_string(count(s, Outcome::Refused)) + " refused, " +
                    std::to_string(count(s, Outcome::Error)) + " errors\n";
    for (const auto& [reason, n] : s.notPlacedReasons) t += "  not placed: " + reason + " (" + std::to_string(n) + ")\n";
    for (const auto& [reason, n] : s.refusedReasons) t += "  refused: " + reason + " (" + std::to_string(n) + ")\n";
    if (s.gate) {
        t += "  gate mean " + formatted("x %.2f mm, y %.2f mm", s.gate->meanX, s.gate->meanY) + "; spread (sd) " +
             formatted("x %.2f mm, y %.2f mm", s.gate->sdX, s.gate->sdY) + "\n";
        if (s.gate->jumpFrom != s.gate->jumpTo)
            t += "  largest jump " + formatted("%.2f mm", s.gate->largestJump) + " (frame " +
                 std::to_string(s.gate->jumpFrom) + " to " + std::to_string(s.gate->jumpTo) + ")\n";
    }
    if (s.recording)
        t += "  recording's gate: frame " + std::to_string(s.recording->frame) + ", " +
             formatted("x %.2f mm, y %.2f mm", s.recording->xMm, s.recording->yMm) + "; placed gates within " +
             formatted("%.2f mm (median), %.2f mm (max)", s.recording->medianDistanceMm, s.recording->largestDistanceMm) +
             " of it\n";
    else
        t += "  no recording's gate: no frame placed a gate\n";
    if (s.scoreMean) t += "  score " + formatted("mean %.3f, min %.3f", *s.scoreMean, static_cast<double>(*s.scoreMin)) + "\n";
    return t + s.checks.text();
}

}  // namespace orbelin_gate
