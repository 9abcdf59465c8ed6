#include "gate/running/batch_run.h"

#include "gate/inputs/batch_entries.h"
#include "gate/running/frame_job.h"
#include "gate/outputs/progress.h"
#include "gate/outputs/result_json.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace orbelin_gate {

namespace {

struct Shared {
    std::mutex mutex;
    std::condition_variable done;
    std::vector<std::optional<FrameLine>> lines;
    size_t finished = 0;
};

FrameLine lineFor(const BatchEntry& e, const Options& o) {
    if (!e.problem.empty()) return {errorJson(e.frame, e.structures, e.problem), Outcome::Error, ""};
    try {
        return runFrameJob(e.frame, e.structures, o.pixelSpacing, o.explain);
    } catch (const std::exception& ex) {
        return {errorJson(e.frame, e.structures, std::string("the tool failed: ") + ex.what()),
                Outcome::Error, ""};
    }
}

void work(const std::vector<BatchEntry>& entries, const Options& o, std::atomic<size_t>& next, Shared& s) {
    for (size_t i; (i = next.fetch_add(1)) < entries.size();) {
        FrameLine line = lineFor(entries[i], o);
        const std::lock_guard<std::mutex> lock(s.mutex);
        s.lines[i] = std::move(line);
        ++s.finished;
        s.done.notify_one();
    }
}

}  // namespace

int runBatch(const Options& o) {
    const std::vector<BatchEntry> entries = batchEntries(*o.batch);
    Shared s;
    s.lines.resize(entries.size());
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const size_t jobs = std::min<size_t>(o.jobs ? o.jobs : cores, std::max<size_t>(1, entries.size()));
    std::atomic<size_t> next{0};
    std::vector<std::thread> workers;
    for (size_t j = 0; j < jobs; ++j) workers.emplace_back(work, std::cref(entries), std::cref(o), std::ref(next), std::ref(s));

    const bool progress = isatty(STDERR_FILENO) != 0;
    std::array<size_t, 4> counts{};
    for (size_t i = 0; i < entries.size(); ++i) {
        std::unique_lock<std::mutex> lock(s.mutex);
        for (;;) {
            if (progress) drawProgress(s.finished, entries.size());
            if (s.lines[i]) break;
            s.done.wait(lock);
        }
        const FrameLine line = std::move(*s.lines[i]);
        s.lines[i].reset();
        lock.unlock();
        std::fprintf(stdout, "%s\n", line.json.c_str());
        std::fflush(stdout);
        if (!line.refusal.empty())
            std::fprintf(stderr, "%sorbelin-gate: %s: %s\n", progress ? kClearLine : "",
                         entries[i].frame.c_str(), line.refusal.c_str());
        ++counts[static_cast<size_t>(line.outcome)];
    }
    for (std::thread& t : workers) t.join();
    if (progress) endProgress();

    const auto count = [&](Outcome out) { return counts[static_cast<size_t>(out)]; };
    std::fprintf(stderr, "orbelin-gate: %zu frames: %zu placed, %zu not placed, %zu refused, %zu errors\n",
                 entries.size(), count(Outcome::Placed), count(Outcome::NotPlaced),
                 count(Outcome::Refused), count(Outcome::Error));
    return count(Outcome::Error) ? kExitBadInput : kExitOk;
}

}  // namespace orbelin_gate
