#include "gate/running/cine_frame.h"

#include "gate/common/input_error.h"
#include "gate/inputs/reference_gates.h"

#include <exception>

namespace orbelin_gate {

namespace {

FrameName nameOf(const CineJob& j) {
    FrameName n;
    n.inRecording = true;
    n.number = j.frame.number;
    n.timeMs = j.frame.timeMs;
    n.structures = j.structures.where;
    return n;
}

FrameDone runJob(CineJob& j, const FrameName& name, const CineFrameSettings& c) {
    // Handed on however the frame ends, the fan unchanged unless it was measured.
    std::optional<SectorTurn> turn;
    if (c.sector) turn.emplace(c.sector, j.position);
    const ReferenceMark captured = capturedGate(c.calibration);
    c.frames.decode(j.frame);
    if (!j.frame.problem.empty()) return unreadableFrame(name, j.frame.problem, c.frame, captured);
    LoadedFrame f;
    f.frame = j.frame.pixels;
    f.captured = captured;
    f.sector = turn ? &*turn : nullptr;
    try {
        SpacingSources spacing;
        spacing.option = c.pixelSpacing;
        spacing.calibration = c.calibration;
        f.structures = readFrameStructures(j.structures, f.frame.size(), spacing);
    } catch (const InputError& e) {
        return unreadableFrame(name, e.what(), c.frame, captured);
    }
    return answerFrame(f, name, c.frame);
}

}  // namespace

FrameDone answerCineFrame(CineJob& j, const CineFrameSettings& c) {
    const FrameName name = nameOf(j);
    try {
        return runJob(j, name, c);
    } catch (const std::exception& e) {
        return unreadableFrame(name, std::string("the tool failed: ") + e.what(), c.frame, capturedGate(c.calibration));
    }
}

}  // namespace orbelin_gate
