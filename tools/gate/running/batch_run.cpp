#include "gate/running/batch_run.h"

#include "gate/inputs/batch_entries.h"
#include "gate/outputs/check_tally.h"
#include "gate/outputs/progress.h"
#include "gate/outputs/result_json.h"
#include "gate/outputs/standard_output.h"
#include "gate/outputs/stop_signal.h"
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

FrameLine lineFor(const BatchEntry& e, const Options& o, const SegmentMap& segments) {
    if (!e.problem.empty()) return {errorJson(e.frame, e.structures, e.problem), Outcome::Error, "", {}};
    try {
        return runFrameJob(e.frame, e.structures, segments, o);
    } catch (const std::exception& ex) {
        return {errorJson(e.frame, e.structures, std::string("the tool failed: ") + ex.what()),
                Outcome::Error, "", {}};
    }
}

// The entry as the summary names it: its frame, else its structures file.
std::string nameOf(const BatchEntry& e) { return e.frame.empty() ? e.structures : e.frame; }

}  // namespace

int runBatch(const Options& o) {
    const std::vector<BatchEntry> entries = batchEntries(*o.batch);
    const SegmentMap segments = SegmentMap::load(o.segmentMap);
    const size_t jobs = workerCount(o.jobs, entries.size());
    const bool progress = isatty(STDERR_FILENO) != 0;
    std::array<size_t, 4> counts{};
    CheckTally checks;
    size_t read = 0, printed = 0;
    std::vector<std::string> failing;
    runInOrder<size_t, FrameLine>(
        jobs, jobs * kEntriesAheadPerJob,
        [&]() -> std::optional<size_t> {
            if (read == entries.size() || stopSignal()) return std::nullopt;
            return read++;
        },
        [&](size_t& i) { return lineFor(entries[i], o, segments); },
        [&](FrameLine& line) {
            printLine(line.json);
            if (line.outcome == Outcome::Error) failing.push_back(nameOf(entries[printed]));
            if (!line.refusal.empty())
                std::fprintf(stderr, "%sorbelin-gate: %s: %s\n", progress ? kClearLine : "",
                             entries[printed].frame.c_str(), line.refusal.c_str());
            for (const CheckWarning& w : line.checks.warnings)
                if (!aboutTheRecording(w))
                    std::fprintf(stderr, "%s%s", progress ? kClearLine : "",
                                 warningLine(entries[printed].frame, w).c_str());
            checks.add(line.checks);
            ++counts[static_cast<size_t>(line.outcome)];
            ++printed;
            if (progress) drawProgress(printed, entries.size());
        });
    if (progress) endProgress();
    if (const int signal = stopSignal()) return stoppedBy(signal);

    const auto count = [&](Outcome out) { return counts[static_cast<size_t>(out)]; };
    std::fprintf(stderr, "orbelin-gate: %zu frames: %zu placed, %zu not placed, %zu refused, %zu errors\n",
                 entries.size(), count(Outcome::Placed), count(Outcome::NotPlaced),
                 count(Outcome::Refused), count(Outcome::Error));
    for (const std::string& name : failing) std::fprintf(stderr, "  error: %s\n", name.c_str());
    std::fputs(checks.text().c_str(), stderr);
    if (count(Outcome::Error)) return kExitBadInput;
    return o.strict && checks.anyWarning() ? kExitWarned : kExitOk;
}

}  // namespace orbelin_gate
