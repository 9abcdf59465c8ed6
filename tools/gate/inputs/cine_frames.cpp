#include "gate/inputs/cine_frames.h"

#include "gate/common/input_error.h"
#include "gate/inputs/file_access.h"
#include "gate/inputs/frame_input.h"
#include "gate/inputs/numbered_files.h"

#include <filesystem>

namespace orbelin_gate {

namespace {

constexpr double kMsPerSecond = 1000.0;

}  // namespace

CineFrames CineFrames::open(const std::string& path) {
    CineFrames c;
    c.path_ = path;
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        const auto images = numberedImages(path);
        if (images.empty()) throw InputError("'" + path + "' holds no numbered images");
        c.images_.assign(images.begin(), images.end());
        return c;
    }
    requireReadable(path);
    if (isDicomPath(path)) {
        c.dicom_ = DicomFrames::open(path);
        return c;
    }
    c.video_.emplace(path, cv::CAP_FFMPEG);
    if (!c.video_->isOpened())
        throw InputError("cannot read '" + path + "' as a DICOM file, a video or a folder of images");
    c.videoFps_ = c.video_->get(cv::CAP_PROP_FPS);
    return c;
}

std::optional<long> CineFrames::count() const {
    if (dicom_) return dicom_->frameCount();
    if (video_) {
        const double frames = video_->get(cv::CAP_PROP_FRAME_COUNT);
        return frames > 0 ? std::optional<long>(static_cast<long>(frames)) : std::nullopt;
    }
    return static_cast<long>(images_.size());
}

std::optional<double> CineFrames::frameStepMs() const {
    if (dicom_ && dicom_->frameCount() > 1) {
        const auto first = dicom_->frameTimeMs(0), second = dicom_->frameTimeMs(1);
        if (first && second) return *second - *first;
    }
    if (video_ && videoFps_ > 0) return kMsPerSecond / videoFps_;
    return std::nullopt;
}

bool CineFrames::next(CineFrame& f) {
    f = CineFrame{};
    if (dicom_) {
        if (position_ >= dicom_->frameCount()) return false;
        const int index = static_cast<int>(position_++);
        f.number = index + 1;
        f.timeMs = dicom_->frameTimeMs(index);
        try {
            f.pixels = dicom_->frame(index);
        } catch (const InputError& e) {
            f.problem = e.what();
        }
        return true;
    }
    if (video_) {
        cv::Mat pixels;
        if (!video_->read(pixels) || pixels.empty()) return false;
        f.number = ++position_;
        if (videoFps_ > 0) f.timeMs = static_cast<double>(position_ - 1) * kMsPerSecond / videoFps_;
        f.pixels = pixels;
        return true;
    }
    if (position_ >= static_cast<long>(images_.size())) return false;
    const auto& [number, file] = images_[static_cast<size_t>(position_++)];
    f.number = number;
    try {
        f.pixels = readFrame(file).pixels;
    } catch (const InputError& e) {
        f.problem = e.what();
    }
    return true;
}

const RegionCalibration* CineFrames::calibration() const { return dicom_ ? &dicom_->calibration() : nullptr; }

std::optional<SegmentedImage> CineFrames::segmentedImage() const {
    if (!dicom_) return std::nullopt;
    return SegmentedImage{path_, dicom_->instanceUid(), dicom_->frameCount(), dicom_->frameSize()};
}

}  // namespace orbelin_gate
