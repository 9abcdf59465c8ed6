#include "gate/running/frame_job.h"

#include "gate/common/input_error.h"
#include "gate/inputs/dicom_seg.h"
#include "gate/inputs/file_access.h"
#include "gate/inputs/frame_input.h"
#include "gate/inputs/pixel_spacing.h"
#include "gate/inputs/reference_gates.h"
#include "gate/inputs/structures_input.h"

namespace orbelin_gate {

FrameFromFiles loadFrame(const std::string& framePath, const std::string& structuresPath,
                         std::optional<double> spacingOption, const SegmentMap& segments, bool withSource) {
    InputFrame input = readFrame(framePath, withSource);
    FrameFromFiles out;
    out.source = std::move(input.source);
    LoadedFrame& f = out.loaded;
    f.frame = input.pixels;
    f.captured = capturedGate(input.calibration ? &*input.calibration : nullptr);
    SpacingSources spacing;
    spacing.option = spacingOption;
    if (input.calibration) spacing.calibration = &*input.calibration;
    if (spacingOption && input.calibration)
        f.spacingOverridden = optionOverridesCalibration(*spacingOption, *input.calibration);
    if (!isDicomPath(structuresPath)) {
        f.structures = readStructures(structuresPath, f.frame.size(), spacing);
        return out;
    }
    requireReadable(structuresPath);
    if (!input.calibration)
        throw InputError("'" + structuresPath + "' is a DICOM segmentation: the frame must be the DICOM image it "
                         "segments, not '" + framePath + "'");
    const SegmentedImage image{framePath, input.instanceUid, 1, f.frame.size()};
    const Segmentation segmentation = Segmentation::open(structuresPath, image, segments);
    f.structures = segmentationStructures(segmentation.masksOn(1), structuresPath, spacing);
    return out;
}

FrameDone runFrameJob(const FrameName& name, std::optional<double> spacingOption, const SegmentMap& segments,
                      const FrameSettings& settings) {
    LoadedFrame f;
    try {
        f = loadFrame(name.path, name.structures, spacingOption, segments).loaded;
    } catch (const InputError& e) {
        return unreadableFrame(name, e.what(), settings);
    }
    return answerFrame(f, name, settings);
}

}  // namespace orbelin_gate
