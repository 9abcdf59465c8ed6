// libFuzzer target of the DICOM reading: any file either reads, frames and
// calibration included, or is refused with an InputError. Anything else
// escaping (a crash, a sanitizer report, another exception) is a finding.
#include "gate/inputs/dicom_frames.h"
#include "gate/common/input_error.h"
#include "gate/inputs/ultrasound_regions.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Frames decoded per input: the first ones show every decoding path.
constexpr int kFramesTried = 3;

// The reader opens files by name; a memory file has one and leaves nothing on disk.
const std::string& inputPath() {
    static const std::string path = [] {
        const int fd = memfd_create("fuzz-dicom", 0);
        if (fd < 0) std::abort();
        return "/proc/self/fd/" + std::to_string(fd);
    }();
    return path;
}

void writeInput(const uint8_t* data, size_t size) {
    const int fd = std::stoi(inputPath().substr(inputPath().rfind('/') + 1));
    if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    writeInput(data, size);
    using orbelin_gate::InputError;
    try {
        const orbelin_gate::DicomFrames dicom = orbelin_gate::DicomFrames::open(inputPath());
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
            orbelin_gate::calibratedSpacing(dicom.calibration(), outline);
        } catch (const InputError&) {
        }
    } catch (const InputError&) {
    }
    return 0;
}
