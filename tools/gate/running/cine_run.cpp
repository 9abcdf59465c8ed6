#include "gate/running/cine_run.h"

#include "gate/common/input_error.h"
#include "gate/common/output_error.h"
#include "gate/common/physical_units.h"
#include "gate/common/text_format.h"
#include "gate/inputs/cine_frames.h"
#include "gate/inputs/cine_structures.h"
#include "gate/outputs/cine_plot.h"
#include "gate/outputs/check_tally.h"
#include "gate/outputs/cine_summary.h"
#include "gate/outputs/json_out.h"
#include "gate/outputs/overlay.h"
#include "gate/outputs/output_file.h"
#include "gate/outputs/overlay_movie.h"
#include "gate/outputs/progress.h"
#include "gate/outputs/result_json.h"
#include "gate/outputs/standard_output.h"
#include "gate/outputs/stop_signal.h"
#include "gate/running/dicom_outputs.h"
#include "gate/running/frame_job.h"
#include "gate/running/ordered_pool.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <cstdio>
#include <vector>

namespace orbelin_gate {

namespace {

// Frames read ahead per worker: enough to keep every core busy while the
// results are printed in order, few enough to bound the memory held.
constexpr size_t kFramesAheadPerJob = 2;

struct Job {
    long position = 0;
    CineFrame frame;
    StructuresRef structures;
};

struct Done {
    std::string json;
    CinePoint point;
    std::string refusal;  // refusalMessage of the call, if any
    cv::Mat overlay;      // when the overlays are written
    FrameFinding finding;  // for the DICOM outputs
};

struct Context {
    const Options& options;
    const CineFrames& frames;
    const RegionCalibration* calibration;
    bool drawOverlays;
    bool dicomOutputs;
};

JsonObject lineStart(const Job& j) {
    JsonObject o = jsonLine();
    o.add("frame", std::to_string(j.frame.number))
        .add("time_ms", j.frame.timeMs ? jsonNumber(*j.frame.timeMs) : jsonNull())
        .add("structures", jsonString(j.structures.where));
    return o;
}

// What a video frame says of itself: its number and time.
std::string frameLabel(const CineFrame& f) {
    return "frame " + std::to_string(f.number) + (f.timeMs ? ", " + formatted("%.1f ms", *f.timeMs) : "");
}

Done failed(const Job& j, const std::string& message) {
    Done d;
    d.json = lineStart(j).add("error", jsonString(message)).str();
    d.point.number = j.frame.number;
    d.point.timeMs = j.frame.timeMs;
    d.point.outcome = Outcome::Error;
    d.finding = unreadableFinding(j.frame.number, message);
    return d;
}

Done runJob(Job& j, const Context& c) {
    c.frames.decode(j.frame);
    if (!j.frame.problem.empty()) return failed(j, j.frame.problem);
    LoadedFrame f;
    f.frame = j.frame.pixels;
    try {
        SpacingSources spacing;
        spacing.option = c.options.pixelSpacing;
        spacing.calibration = c.calibration;
        f.structures = readFrameStructures(j.structures, f.frame.size(), spacing);
    } catch (const InputError& e) {
        return failed(j, e.what());
    }
    const Answer a = answerFor(f, c.options.checks);
    Done d;
    d.point.number = j.frame.number;
    d.point.timeMs = j.frame.timeMs;
    d.point.outcome = outcomeOf(a.result);
    // The summary counts why frames were not placed as well as why they were refused.
    d.point.reason = a.explanation->reason;
    d.point.checks = checksOf(a.assessment);
    d.point.pixelSpacingCm = f.structures.pixelSpacing;
    d.point.spacingSource = spacingSourceName(f.structures.spacingSource);
    if (d.point.outcome == Outcome::Placed) {
        d.point.xMm = physicalMillimetres(a.result.placement.x, f.structures.pixelSpacing);
        d.point.yMm = physicalMillimetres(a.result.placement.y, f.structures.pixelSpacing);
        if (a.result.scored) d.point.score = a.result.placement.score;
    }
    FrameReport report;
    report.pixelSpacing = f.structures.pixelSpacing;
    report.spacingSource = f.structures.spacingSource;
    report.result = a.result;
    report.assessment = &a.assessment;
    if (c.options.explain) report.explanation = &*a.explanation;
    JsonObject o = lineStart(j);
    addResult(o, report);
    d.json = o.str();
    d.refusal = refusalMessage(a);
    if (c.drawOverlays) d.overlay = drawOverlay(f.frame, f.structures, a, frameLabel(j.frame)).image;
    if (c.dicomOutputs) d.finding = findingOf(j.frame.number, f, a);
    return d;
}

Done guardedJob(Job& j, const Context& c) {
    try {
        return runJob(j, c);
    } catch (const std::exception& e) {
        return failed(j, std::string("the tool failed: ") + e.what());
    }
}

// A recording whose frames carry no pixel size, with label maps, which carry
// none either: said once, before any frame, instead of on every frame's line.
void requireRecordingPixelSize(const Options& o, const CineStructures& structures,
                               const RegionCalibration* calibration) {
    if (o.pixelSpacing || !structures.labelMaps()) return;
    if (!calibration)
        throw InputError("the label maps in '" + o.structures + "' carry no pixel size and neither do the frames of '" +
                         o.frame + "'; give --pixel-spacing (cm per pixel)");
    requireSomePixelSize(*calibration);
}

}  // namespace

int runCine(const Options& o) {
    const std::optional<SourceImage> source = dicomOutputSource(o);
    CineFrames frames = CineFrames::open(o.frame);
    const CineStructures structures =
        CineStructures::open(o.structures, frames.segmentedImage(), SegmentMap::load(o.segmentMap));
    requireRecordingPixelSize(o, structures, frames.calibration());
    const Context context{o, frames, frames.calibration(), o.overlayVideo.has_value(), source.has_value()};
    const size_t jobs = workerCount(o.jobs);
    const bool progress = isatty(STDERR_FILENO) != 0;
    const std::optional<long> total = frames.count();

    std::vector<CinePoint> points;
    std::vector<FrameFinding> findings;
    std::optional<OverlayMovie> movie;
    long read = 0;
    runInOrder<Job, Done>(
        jobs, jobs * kFramesAheadPerJob,
        [&]() -> std::optional<Job> {
            Job job;
            if (stopSignal() || !frames.next(job.frame)) return std::nullopt;
            job.position = read++;
            job.structures = structures.forFrame(job.frame.number, job.position);
            return job;
        },
        [&](Job& job) { return guardedJob(job, context); },
        [&](Done& d) {
            printLine(d.json);
            if (!d.refusal.empty())
                std::fprintf(stderr, "%sorbelin-gate: frame %ld: %s\n", progress ? kClearLine : "", d.point.number,
                             d.refusal.c_str());
            for (const CheckWarning& w : d.point.checks.warnings)
                if (!aboutTheRecording(w))
                    std::fprintf(stderr, "%s%s", progress ? kClearLine : "",
                                 warningLine("frame " + std::to_string(d.point.number), w).c_str());
            if (o.overlayVideo && !d.overlay.empty()) {
                if (!movie) movie.emplace(*o.overlayVideo, frames.frameStepMs());
                movie->add(d.overlay, d.point.number);
            }
            points.push_back(std::move(d.point));
            if (source) findings.push_back(std::move(d.finding));
            if (progress) drawProgress(points.size(), total ? std::optional<size_t>(*total) : std::nullopt);
        });
    if (progress) endProgress();
    // Stopped: the lines printed are whole; no summary, plot or video of part of the recording.
    if (const int signal = stopSignal()) return stoppedBy(signal);

    const CineSummary summary = summarise(points);
    printLine(summaryJson(summary));
    std::fprintf(stderr, "orbelin-gate: %s", summaryText(summary).c_str());
    if (const long extra = structures.linesBeyond(static_cast<long>(points.size())))
        std::fprintf(stderr, "orbelin-gate: '%s' has %ld lines more than there are frames\n", o.structures.c_str(), extra);

    int status = summary.counts.count(Outcome::Error) || structures.linesBeyond(static_cast<long>(points.size()))
                     ? kExitBadInput
                     : kExitOk;
    const auto outputFailed = [&](const std::string& problem) {
        std::fprintf(stderr, "orbelin-gate: %s\n", problem.c_str());
        status = status == kExitOk ? kExitOutput : status;
    };
    if (o.plot) {
        try {
            const std::string file = std::filesystem::path(o.frame).filename().string();
            writePicture(*o.plot, drawCinePlot(points, file, o.plotFitScore), "plot");
        } catch (const OutputError& e) {
            outputFailed(e.what());
        }
    }
    if (o.overlayVideo) {
        const std::string problem = movie ? movie->finish() : "no frame could be drawn into '" + *o.overlayVideo + "'";
        if (!problem.empty()) outputFailed(problem);
    }
    if (source && writeDicomOutputs(o, *source, findings) != kExitOk) status = status == kExitOk ? kExitOutput : status;
    // Any failure outranks a warning.
    return status == kExitOk && o.strict && summary.checks.anyWarning() ? kExitWarned : status;
}

}  // namespace orbelin_gate
