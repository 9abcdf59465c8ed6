#pragma once
// The frames of a recording, in order: a multi-frame DICOM file, a video
// file, or a folder of numbered images.
#include "gate/common/source_image.h"
#include "gate/inputs/dicom_frames.h"
#include "gate/inputs/dicom_seg.h"
#include "gate/inputs/ultrasound_regions.h"

#include <opencv2/core/mat.hpp>
#include <opencv2/videoio.hpp>

#include <memory>
#include <utility>
#include <vector>
#include <optional>
#include <string>

namespace orbelin_gate {

class DicomReaders;

// A frame as next() hands it out: a video's frame decoded, a DICOM file's
// or a folder's only named, to be decoded by decode() on a worker.
struct CineFrame {
    long number = 0;  // 1, 2, ... in a file; the file's number in a folder
    std::optional<double> timeMs;
    int dicomIndex = -1;  // the frame of the DICOM file, until decoded
    std::string file;     // the folder's image, until decoded
    cv::Mat pixels;       // 8-bit BGR (BGRA when an image has alpha)
    std::string problem;  // set, and no pixels, when this frame cannot be read
};

class CineFrames {
public:
    // Throws InputError when the recording cannot be opened at all.
    static CineFrames open(const std::string& path);
    // The frames of a DICOM file already opened (from memory, say), `name` standing for its path.
    static CineFrames ofDicom(const std::string& name, DicomFrames dicom);

    // How many frames there are, when the recording says so ahead.
    std::optional<long> count() const;
    // The time from one frame to the next, when the recording gives it.
    std::optional<double> frameStepMs() const;
    // The next frame, or false after the last.
    bool next(CineFrame& frame);
    // Decodes a frame next() handed out; any number of threads at once.
    void decode(CineFrame& frame) const;
    // The recording's own pixel size, when it is a DICOM file.
    const RegionCalibration* calibration() const;
    // What a segmentation of the recording must reference, when it is a DICOM file.
    std::optional<SegmentedImage> segmentedImage() const;
    // What the DICOM outputs take of the recording (readSourceImage), from
    // the parse that reads its frames. Throws InputError when it is not a
    // DICOM file or they cannot refer to it.
    SourceImage sourceImage() const;

private:
    std::string path_;
    // The DICOM file, and the same file opened again for each thread decoding at once.
    std::shared_ptr<DicomReaders> readers_;
    const DicomFrames* dicom_ = nullptr;  // the readers' first, for what the file says ahead
    std::optional<cv::VideoCapture> video_;
    double videoFps_ = 0.0;
    std::vector<std::pair<long, std::string>> images_;  // by number
    long position_ = 0;  // frames handed out so far
};

}  // namespace orbelin_gate
