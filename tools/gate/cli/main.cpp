// orbelin-gate: the library's answer for a frame, or a batch of frames, as JSON.
#include "gate/cli/options.h"
#include "gate/cli/version.h"
#include "gate/common/input_error.h"
#include "gate/outputs/overlay.h"
#include "gate/running/batch_run.h"
#include "gate/running/cine_run.h"
#include "gate/running/frame_job.h"

#include <cstdio>
#include <exception>
#include <string>

namespace {

using namespace orbelin_gate;

int runSingle(const Options& o) {
    const LoadedFrame f = loadFrame(o.frame, o.structures, o.pixelSpacing, SegmentMap::load(o.segmentMap));
    // The overlay's caption names the method and the way, which the
    // explanation holds.
    const Answer a = answerFor(f, o.explain || o.overlay);
    std::printf("%s\n", answerJson(o.frame, o.structures, f, a, o.explain).c_str());
    std::fflush(stdout);
    if (const std::string refusal = refusalMessage(a); !refusal.empty())
        std::fprintf(stderr, "orbelin-gate: %s\n", refusal.c_str());
    if (o.overlay && !writeOverlay(*o.overlay, drawOverlay(f.frame, f.structures, a))) {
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
        if (o.version) {
            std::fputs(versionText().c_str(), stdout);
            return kExitOk;
        }
        if (o.cine) return runCine(o);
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
