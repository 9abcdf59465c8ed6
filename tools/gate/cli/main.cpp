// orbelin-gate: the library's answer for a frame, or a batch of frames, as JSON.
#include "gate/common/options.h"
#include "gate/cli/version.h"
#include "gate/common/input_error.h"
#include "gate/outputs/check_tally.h"
#include "gate/outputs/overlay.h"
#include "gate/running/batch_run.h"
#include "gate/running/cine_run.h"
#include "gate/running/frame_job.h"

#include <cstdio>
#include <cstdlib>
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

int runSingle(const Options& o) {
    const LoadedFrame f = loadFrame(o.frame, o.structures, o.pixelSpacing);
    const Answer a = answerFor(f, o.checks);
    std::printf("%s\n", answerJson(o.frame, o.structures, f, a, o.explain).c_str());
    std::fflush(stdout);
    if (const std::string refusal = refusalMessage(a); !refusal.empty())
        std::fprintf(stderr, "orbelin-gate: %s\n", refusal.c_str());
    const GateChecks checks = checksOf(a.assessment);
    for (const CheckWarning& w : checks.warnings) std::fputs(warningLine("", w).c_str(), stderr);
    if (o.overlay) {
        const OverlayPicture overlay = drawOverlay(f.frame, f.structures, a);
        if (!writeOverlay(*o.overlay, overlay.image)) {
            std::fprintf(stderr, "orbelin-gate: cannot write the overlay to '%s'\n", o.overlay->c_str());
            return kExitOutput;
        }
        writeLayoutForTests(overlay);
    }
    return o.strict && !checks.warnings.empty() ? kExitWarned : kExitOk;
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
