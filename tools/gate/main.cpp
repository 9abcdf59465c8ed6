// orbelin-gate: the library's answer for a frame, or a batch of frames, as JSON.
#include "gate/batch_run.h"
#include "gate/frame_job.h"
#include "gate/input_error.h"
#include "gate/options.h"
#include "gate/overlay.h"
#include "gate/result_json.h"

#include <cstdio>
#include <exception>
#include <optional>

namespace {

using namespace orbelin_gate;

int runSingle(const Options& o) {
    const LoadedFrame f = loadFrame(o.frame, o.structures, o.pixelSpacing);
    FrameReport report;
    report.framePath = o.frame;
    report.structuresPath = o.structures;
    report.pixelSpacing = f.structures.pixelSpacing;
    report.result = callLibrary(f.frame, f.structures);
    std::optional<Explanation> explanation;
    if (o.explain) {
        explanation = explainCall(f.frame, f.structures);
        report.explanation = &*explanation;
    }
    std::printf("%s\n", reportJson(report).c_str());
    std::fflush(stdout);
    if (o.overlay && !writeOverlay(*o.overlay, drawOverlay(f.frame, f.structures, report.result))) {
        std::fprintf(stderr, "orbelin-gate: cannot write the overlay to '%s'\n", o.overlay->c_str());
        return kExitOutput;
    }
    return kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const Options o = parseOptions(argc, argv);
        if (o.help) {
            std::fputs(usageText(), stdout);
            return kExitOk;
        }
        return o.batch ? runBatch(o) : runSingle(o);
    } catch (const UsageError& e) {
        std::fprintf(stderr, "orbelin-gate: %s (see --help)\n", e.what());
        return kExitUsage;
    } catch (const InputError& e) {
        std::fprintf(stderr, "orbelin-gate: %s\n", e.what());
        return kExitBadInput;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "orbelin-gate: the tool failed: %s\n", e.what());
        return kExitInternal;
    }
}
