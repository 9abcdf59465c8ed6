// libFuzzer target of the DICOM segmentation reading: any file either
// reads as a segmentation of the seeds' source image, its masks traced to
// outlines, or is refused with an InputError. Anything else escaping is a
// finding. The seeds (tests/gate/dicom_seg_corpus) reference this image.
#include "fuzz_input.h"
#include "gate/common/input_error.h"
#include "gate/inputs/dicom_seg.h"

namespace {

// The source image of every seed: 16x12 pixels, read as a single frame and
// as a loop of three, so that both ways of naming source frames are reached.
const char* const kSourceUid = "1.2.826.0.1.3680043.8.498.7001";
const cv::Size kSourceSize(16, 12);
constexpr int kLoopFrames = 3;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_input::write(data, size);
    const orbelin_gate::SegmentMap map;
    for (const int frames : {1, kLoopFrames}) {
        try {
            const orbelin_gate::SegmentedImage image{"source.dcm", kSourceUid, frames, kSourceSize};
            const auto seg = orbelin_gate::Segmentation::open(fuzz_input::path(), image, map);
            for (int k = 1; k <= frames; ++k) {
                const orbelin_gate::FrameStructures s = orbelin_gate::structuresFromMasks(seg.masksOn(k));
                if (s.records.size() != seg.masksOn(k).size()) std::abort();
            }
        } catch (const orbelin_gate::InputError&) {
        }
    }
    return 0;
}
