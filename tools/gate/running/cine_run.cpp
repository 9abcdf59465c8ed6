#include "gate/running/cine_run.h"

#include "gate/common/input_error.h"
#include "gate/common/output_error.h"
#include "gate/inputs/cine_frames.h"
#include "gate/inputs/cine_structures.h"
#include "gate/inputs/pixel_spacing.h"
#include "gate/outputs/cine_plot.h"
#include "gate/outputs/cine_summary.h"
#include "gate/outputs/output_file.h"
#include "gate/outputs/overlay_movie.h"
#include "gate/outputs/progress.h"
#include "gate/outputs/standard_output.h"
#include "gate/outputs/stop_signal.h"
#include "gate/running/cine_frame.h"
#include "gate/running/dicom_outputs.h"
#include "gate/running/evaluation_run.h"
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
    CineFrames frames = CineFrames::open(o.frame);
    const std::optional<SourceImage> source =
        wantsDicomOutputs(o) ? std::optional<SourceImage>(frames.sourceImage()) : std::nullopt;
    const CineStructures structures =
        CineStructures::open(o.structures, frames.segmentedImage(), SegmentMap::load(o.segmentMap));
    requireRecordingPixelSize(o, structures, frames.calibration());
    if (o.pixelSpacing && frames.calibration())
        if (const auto overridden = optionOverridesCalibration(*o.pixelSpacing, *frames.calibration()))
            std::fprintf(stderr, "orbelin-gate: warning: %s\n", terminalText(*overridden).c_str());
    RecordingSector sector;
    CineFrameSettings settings{frames, frames.calibration(), o.pixelSpacing, {}, &sector};
    settings.frame.checks = o.checks;
    settings.frame.explain = o.explain;
    settings.frame.overlay = o.overlayVideo.has_value();
    settings.frame.summarised = true;
    const std::optional<ReferenceGates> references = readReferences(o);
    settings.frame.evaluate = o.evaluate;
    settings.frame.references = references ? &*references : nullptr;
    const size_t jobs = workerCount(o.jobs);
    const bool progress = isatty(STDERR_FILENO) != 0;
    const std::optional<long> total = frames.count();

    std::vector<FramePoint> points;
    std::vector<FrameFinding> findings;
    std::optional<OverlayMovie> movie;
    long read = 0;
    runInOrder<CineJob, FrameDone>(
        jobs, jobs * kFramesAheadPerJob,
        [&]() -> std::optional<CineJob> {
            CineJob job;
            if (stopSignal() || !frames.next(job.frame)) return std::nullopt;
            job.position = read++;
            job.structures = structures.forFrame(job.frame.number, job.position);
            return job;
        },
        [&](CineJob& job) { return answerCineFrame(job, settings); },
        [&](FrameDone& d) {
            printLine(d.line);
            printFrameReport(d.report, progress);
            if (o.overlayVideo && d.overlay) {
                if (!movie) movie.emplace(*o.overlayVideo, frames.frameStepMs());
                movie->add(d.overlay->image, d.point.number);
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
    int evaluated = kExitOk;
    if (o.evaluate) {
        std::vector<FrameEvaluation> evaluations;
        for (const FramePoint& p : points)
            if (p.evaluation) evaluations.push_back(*p.evaluation);
        evaluated = finishEvaluation(o, evaluations);
    }
    if (const long extra = structures.linesBeyond(static_cast<long>(points.size())))
        std::fprintf(stderr, "orbelin-gate: '%s' has %ld lines more than there are frames\n",
                     terminalText(o.structures).c_str(), extra);

    int status = summary.counts.count(Outcome::Error) || structures.linesBeyond(static_cast<long>(points.size()))
                     ? kExitBadInput
                     : kExitOk;
    if (status == kExitOk) status = evaluated;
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
