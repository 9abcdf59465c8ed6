#include "gate/running/batch_run.h"

#include "gate/common/text_format.h"

#include "gate/inputs/batch_entries.h"
#include "gate/outputs/check_tally.h"
#include "gate/outputs/progress.h"
#include "gate/outputs/standard_output.h"
#include "gate/outputs/stop_signal.h"
#include "gate/running/evaluation_run.h"
#include "gate/running/frame_job.h"
#include "gate/running/ordered_pool.h"

#include <unistd.h>

#include <array>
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
    std::array<size_t, 4> counts{};
    CheckTally checks;
    size_t read = 0, printed = 0;
    std::vector<std::string> failing;
    runInOrder<size_t, FrameDone>(
        jobs, jobs * kEntriesAheadPerJob,
        [&]() -> std::optional<size_t> {
            if (read == entries.size() || stopSignal()) return std::nullopt;
            return read++;
        },
        [&](size_t& i) { return lineFor(entries[i], o, settings, segments); },
        [&](FrameDone& d) {
            printLine(d.line);
            if (d.point.outcome == Outcome::Error) failing.push_back(nameOf(entries[printed]));
            printFrameReport(d.report, progress);
            checks.add(d.point.checks);
            if (d.point.evaluation) evaluations.push_back(std::move(*d.point.evaluation));
            ++counts[static_cast<size_t>(d.point.outcome)];
            ++printed;
            if (progress) drawProgress(printed, entries.size());
        });
    if (progress) endProgress();
    if (const int signal = stopSignal()) return stoppedBy(signal);

    const auto count = [&](Outcome out) { return counts[static_cast<size_t>(out)]; };
    std::fprintf(stderr, "orbelin-gate: %zu frames: %zu placed, %zu not placed, %zu refused, %zu errors\n",
                 entries.size(), count(Outcome::Placed), count(Outcome::NotPlaced),
                 count(Outcome::Refused), count(Outcome::Error));
    for (const std::string& name : failing) std::fprintf(stderr, "  error: %s\n", terminalText(name).c_str());
    std::fputs(checks.text().c_str(), stderr);
    const int evaluated = o.evaluate ? finishEvaluation(o, evaluations) : kExitOk;
    if (count(Outcome::Error)) return kExitBadInput;
    if (evaluated != kExitOk) return evaluated;
    return o.strict && checks.anyWarning() ? kExitWarned : kExitOk;
}

}  // namespace orbelin_gate
