// orbelin-gate: the library's answer for a frame, or a batch of frames, as JSON.
#include "gate/cli/options.h"
#include "gate/cli/version.h"
#include "gate/common/input_error.h"
#include "gate/common/input_limits.h"
#include "gate/common/output_error.h"
#include "gate/inputs/frame_input.h"
#include "gate/outputs/output_file.h"
#include "gate/outputs/overlay.h"
#include "gate/outputs/overlay_movie.h"
#include "gate/outputs/progress.h"
#include "gate/outputs/standard_output.h"
#include "gate/outputs/stop_signal.h"
#include "gate/running/batch_run.h"
#include "gate/running/cine_run.h"
#include "gate/running/dicom_outputs.h"
#include "gate/running/frame_job.h"
#include "gate/running/evaluation_run.h"

#include <opencv2/core/utility.hpp>

#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <exception>
#include <string>

namespace {

using namespace orbelin_gate;

// The tests read where each element of the overlay went from the file this
// names, to check that none is cut; nothing else sets it.
void writeLayoutForTests(const OverlayPicture& overlay) {
    const char* path = std::getenv("ORBELIN_GATE_OVERLAY_LAYOUT");
    if (!path) return;
    std::ofstream out(path);
    out << overlayLayoutJson(overlay) << "\n";
}
// Allocations below this come from the heap and stay there for reuse.
constexpr int kKeptAllocation = 256 << 20;

// --sr and --presentation-state are of a DICOM image; a frame that is not
// one is a wrong command line, said before anything is read.
void requireDicomSource(const Options& o) {
    if (!wantsDicomOutputs(o)) return;
    std::error_code ignored;
    const bool folder = std::filesystem::is_directory(o.frame, ignored);
    if (folder || (std::filesystem::exists(o.frame, ignored) && !isDicomPath(o.frame)))
        throw UsageError("--sr and --presentation-state refer to a DICOM image; '" + o.frame + "' is not a DICOM file");
}

int runSingle(const Options& o) {
    const FrameFromFiles read =
        loadFrame(o.frame, o.structures, o.pixelSpacing, SegmentMap::load(o.segmentMap), wantsDicomOutputs(o));
    FrameName name;
    name.path = o.frame;
    name.structures = o.structures;
    name.alone = true;
    FrameSettings settings;
    settings.checks = o.checks;
    settings.explain = o.explain;
    settings.overlay = o.overlay.has_value();
    const std::optional<ReferenceGates> references = readReferences(o);
    settings.evaluate = o.evaluate;
    settings.references = references ? &*references : nullptr;
    const FrameDone d = answerFrame(read.loaded, name, settings);
    printLine(d.line);
    printFrameReport(d.report, false);
    const int evaluated = d.point.evaluation ? finishEvaluation(o, {*d.point.evaluation}) : kExitOk;
    if (const int signal = stopSignal()) return stoppedBy(signal);
    if (d.overlay) {
        try {
            writePicture(*o.overlay, d.overlay->image, "overlay");
        } catch (const OutputError& e) {
            std::fprintf(stderr, "orbelin-gate: %s\n", e.what());
            return kExitOutput;
        }
        writeLayoutForTests(*d.overlay);
    }
    if (read.source)
        if (const int status = writeDicomOutputs(o, *read.source, {d.finding}); status != kExitOk) return status;
    if (evaluated != kExitOk) return evaluated;
    return o.strict && !d.point.checks.warnings.empty() ? kExitWarned : kExitOk;
}

int run(const Options& o) {
    if (o.help) {
        std::fputs(usageText(), stdout);
        return kExitOk;
    }
    if (o.version) {
        std::fputs(versionText().c_str(), stdout);
        return kExitOk;
    }
    setInputLimits(o.limits);
    for (const auto* target : {&o.overlay, &o.plot, &o.overlayVideo, &o.sr, &o.presentationState})
        if (*target) checkOutputTarget(**target);
    if (o.overlayVideo) checkOverlayEncoder(*o.overlayVideo);
    // The tool's workers are its parallelism (--jobs); OpenCV's own pool under
    // them would only contend with them for the cores.
    cv::setNumThreads(1);
    // Frames and label maps are decoded into buffers of a megabyte or more on
    // every worker; glibc maps each anew and unmaps it on free, and the page
    // faults and unmappings of eight workers contend for the one address
    // space (a third of the time at --jobs 8). Kept and reused instead.
    mallopt(M_MMAP_THRESHOLD, kKeptAllocation);
    mallopt(M_TRIM_THRESHOLD, kKeptAllocation);
    requireDicomSource(o);
    if (o.cine) return runCine(o);
    return o.batch ? runBatch(o) : runSingle(o);
}

}  // namespace

int main(int argc, char** argv) {
    installStopHandlers();
    try {
        const int status = run(parseOptions(argc, argv));
        // What is still buffered counts too: a result lost on a full disk is a failure.
        finishOutput();
        // A signal while the outputs were written, or after them, is answered too.
        if (const int signal = stopSignal()) return stoppedBy(signal);
        return status;
    } catch (const StopRequested& s) {
        return stoppedBy(s.signal);
    } catch (const UsageError& e) {
        std::fprintf(stderr, "orbelin-gate: %s (see --help)\n", e.what());
        return kExitUsage;
    } catch (const InputError& e) {
        std::fprintf(stderr, "orbelin-gate: %s\n", e.what());
        return kExitBadInput;
    } catch (const OutputError& e) {
        std::fprintf(stderr, "orbelin-gate: %s\n", e.what());
        return kExitOutput;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "orbelin-gate: the tool failed: %s\n", e.what());
        return kExitInternal;
    }
}
