// libFuzzer target of the DICOM reading: any file either reads, frames and
// pixel size included, or is refused with an InputError. Anything else
// escaping (a crash, a sanitizer report, another exception) is a finding.
#include "fuzz_input.h"
#include "gate/common/input_error.h"
#include "gate/inputs/dicom_frames.h"
#include "gate/inputs/pixel_spacing.h"

#include <algorithm>
#include <vector>

namespace {

// Frames decoded per input: the first ones show every decoding path.
constexpr int kFramesTried = 3;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_input::write(data, size);
    using orbelin_gate::InputError;
    try {
        const orbelin_gate::DicomFrames dicom = orbelin_gate::DicomFrames::open(fuzz_input::path());
        for (int i = 0; i < std::min(dicom.frameCount(), kFramesTried); ++i) {
            dicom.frameTimeMs(i);
            try {
                const cv::Mat frame = dicom.frame(i);
                if (frame.type() != CV_8UC3) std::abort();
            } catch (const InputError&) {
            }
        }
        const std::vector<OutlinePoint> outline = {{10, 10}, {200, 40}, {120, 300}};
        try {
            orbelin_gate::SpacingSources sources;
            sources.calibration = &dicom.calibration();
            orbelin_gate::resolveSpacing(sources, outline, std::nullopt, "no size");
        } catch (const InputError&) {
        }
    } catch (const InputError&) {
    }
    return 0;
}
