#pragma once
// --sr and --presentation-state: the frames' gates collected as they are
// answered, written as DICOM objects of the source image after the run.
#include "gate/common/options.h"
#include "gate/common/frame_findings.h"
#include "gate/inputs/source_image.h"
#include "gate/running/frame_job.h"

#include <optional>
#include <string>
#include <vector>

namespace orbelin_gate {

inline bool wantsDicomOutputs(const Options& o) { return o.sr || o.presentationState; }

// The source the outputs will refer to, read before any frame is run; none
// when no DICOM output is asked for. Throws UsageError when the frame
// source is not a DICOM file, InputError when it cannot be read as one.
std::optional<SourceImage> dicomOutputSource(const Options& o);

// What the outputs say of a frame the library answered: the gate, the
// method and way (from the explanation, which must be there) or the reason.
FrameFinding findingOf(long frame, const LoadedFrame& f, const Answer& a);
// A frame that could not be read: no gate, the problem as the reason.
FrameFinding unreadableFinding(long frame, const std::string& problem);

// Writes the outputs asked for; a failure is printed and gives kExitOutput.
int writeDicomOutputs(const Options& o, const SourceImage& source, const std::vector<FrameFinding>& findings);

}  // namespace orbelin_gate
