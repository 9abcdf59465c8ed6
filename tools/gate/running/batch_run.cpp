#include "gate/running/batch_run.h"

#include "gate/common/text_format.h"

#include "gate/inputs/batch_entries.h"
#include "gate/outputs/cine_summary.h"
#include "gate/outputs/progress.h"
#include "gate/outputs/standard_output.h"
#include "gate/outputs/stop_signal.h"
#include "gate/running/evaluation_run.h"
#include "gate/running/frame_job.h"
#include "gate/running/ordered_pool.h"

#include <unistd.h>

#include <cstdio>
#include <optional>
#include <vector>

namespace orbelin_gate {

namespace {

// Entries read ahead per worker: enough to keep every core busy while the
// lines are printed in order, few enough to bound the memory held.
constexpr size_t kEntriesAheadPerJob = 4;

FrameDone lineFor(const BatchEntry& e, const Options& o, const FrameSettings& settings, const SegmentMap& segments) {
    FrameName name;
    name.path = e.frame;
    name.structures = e.structures;
    if (!e.problem.empty()) return unreadableFrame(name, e.problem, settings);
    try {
        return runFrameJob(name, o.pixelSpacing, segments, settings);
    } catch (const std::exception& ex) {
        return unreadableFrame(name, std::string("the tool failed: ") + ex.what(), settings);
    }
}

// The entry as the summary names it: its frame, else its structures file.
std::string nameOf(const BatchEntry& e) { return e.frame.empty() ? e.structures : e.frame; }

}  // namespace

int runBatch(const Options& o) {
    const std::vector<BatchEntry> entries = batchEntries(*o.batch);
    const SegmentMap segments = SegmentMap::load(o.segmentMap);
    FrameSettings settings;
    settings.checks = o.checks;
    settings.explain = o.explain;
    settings.summarised = true;
    const std::optional<ReferenceGates> references = readReferences(o);
    settings.evaluate = o.evaluate;
    settings.references = references ? &*references : nullptr;
    std::vector<FrameEvaluation> evaluations;
    const size_t jobs = workerCount(o.jobs, entries.size());
    const bool progress = isatty(STDERR_FILENO) != 0;
    std::vector<FramePoint> points;
    std::vector<std::string> failing;
    size_t read = 0;
    runInOrder<size_t, FrameDone>(
        jobs, jobs * kEntriesAheadPerJob,
        [&]() -> std::optional<size_t> {
            if (read == entries.size() || stopSignal()) return std::nullopt;
            return read++;
        },
        [&](size_t& i) { return lineFor(entries[i], o, settings, segments); },
        [&](FrameDone& d) {
            printLine(d.line);
            if (d.point.outcome == Outcome::Error) failing.push_back(nameOf(entries[points.size()]));
            printFrameReport(d.report, progress);
            if (d.point.evaluation) evaluations.push_back(std::move(*d.point.evaluation));
            points.push_back(std::move(d.point));
            if (progress) drawProgress(points.size(), entries.size());
        });
    if (progress) endProgress();
    if (const int signal = stopSignal()) return stoppedBy(signal);

    // The counts, reasons and checks a recording's summary gives, over the entries.
    const CineSummary summary = summarise(points);
    printLine(batchSummaryJson(summary, failing));
    const auto count = [&](Outcome out) {
        const auto found = summary.counts.find(out);
        return found == summary.counts.end() ? 0L : found->second;
    };
    std::fprintf(stderr, "orbelin-gate: %zu frames: %ld placed, %ld not placed, %ld refused, %ld errors\n",
                 entries.size(), count(Outcome::Placed), count(Outcome::NotPlaced), count(Outcome::Refused),
                 count(Outcome::Error));
    for (const std::string& name : failing) std::fprintf(stderr, "  error: %s\n", terminalText(name).c_str());
    std::fputs(summary.checks.text().c_str(), stderr);
    const int evaluated = o.evaluate ? finishEvaluation(o, evaluations) : kExitOk;
    if (count(Outcome::Error)) return kExitBadInput;
    if (evaluated != kExitOk) return evaluated;
    return o.strict && summary.checks.anyWarning() ? kExitWarned : kExitOk;
}

}  // namespace orbelin_gate
