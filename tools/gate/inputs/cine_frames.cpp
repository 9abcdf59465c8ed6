#include "gate/inputs/cine_frames.h"

#include "gate/common/input_error.h"
#include "gate/common/input_limits.h"
#include "gate/inputs/file_access.h"
#include "gate/inputs/frame_input.h"
#include "gate/inputs/image_header.h"
#include "gate/inputs/numbered_files.h"
#include "gate/inputs/source_image.h"
#include "gate/inputs/video_header.h"

#include <filesystem>
#include <mutex>

namespace orbelin_gate {

namespace {

constexpr double kMsPerSecond = 1000.0;

std::string videoSize(const cv::VideoCapture& video) {
    return std::to_string(static_cast<long long>(video.get(cv::CAP_PROP_FRAME_WIDTH))) + "x" +
           std::to_string(static_cast<long long>(video.get(cv::CAP_PROP_FRAME_HEIGHT)));
}

}  // namespace

// DCMTK's objects serve one thread at a time, so each thread decoding at
// once has the file opened in objects of its own, kept for the next frame:
// as many as there are workers, each holding the file's elements but
// reading its pixel data one frame at a time.
class DicomReaders {
public:
    explicit DicomReaders(DicomFrames first) : first_(std::move(first)) {}
    const DicomFrames& first() const { return first_; }

    cv::Mat frame(int index) {
        std::unique_ptr<DicomFrames> reader = take();
        cv::Mat pixels;
        try {
            pixels = reader->frame(index);
        } catch (...) {
            give(std::move(reader));
            throw;
        }
        give(std::move(reader));
        return pixels;
    }

private:
    std::unique_ptr<DicomFrames> take() {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            if (!idle_.empty()) {
                std::unique_ptr<DicomFrames> r = std::move(idle_.back());
                idle_.pop_back();
                return r;
            }
        }
        return std::make_unique<DicomFrames>(first_.another());
    }
    void give(std::unique_ptr<DicomFrames> r) {
        const std::lock_guard<std::mutex> lock(mutex_);
        idle_.push_back(std::move(r));
    }

    const DicomFrames first_;
    std::mutex mutex_;
    std::vector<std::unique_ptr<DicomFrames>> idle_;
};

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
        return ofDicom(path, DicomFrames::open(path));
    }
    // A still picture is a recording of one frame, read as a frame is (its
    // header checked against the pixel limit first), not by the video decoder.
    if (imageHeaderSize(path)) {
        c.images_.emplace_back(1, path);
        return c;
    }
    checkVideoFrameSize(path);
    c.video_.emplace(path, cv::CAP_FFMPEG);
    if (!c.video_->isOpened())
        throw InputError("cannot read '" + path + "' as a DICOM file, a video or a folder of images");
    const double pixels = c.video_->get(cv::CAP_PROP_FRAME_WIDTH) * c.video_->get(cv::CAP_PROP_FRAME_HEIGHT);
    if (pixels > static_cast<double>(inputLimits().maxPixels))
        throw InputError("'" + path + "' is a video of " + videoSize(*c.video_) + " pixels, more than the limit of " +
                         std::to_string(inputLimits().maxPixels) + " (raise it with --max-pixels)");
    c.videoFps_ = c.video_->get(cv::CAP_PROP_FPS);
    return c;
}

CineFrames CineFrames::ofDicom(const std::string& name, DicomFrames dicom) {
    CineFrames c;
    c.path_ = name;
    c.readers_ = std::make_shared<DicomReaders>(std::move(dicom));
    c.dicom_ = &c.readers_->first();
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
        f.dicomIndex = index;
        return true;
    }
    if (video_) {
        cv::Mat pixels;
        if (!video_->read(pixels) || pixels.empty()) return false;
        f.number = ++position_;
        // A stream may change its size after the first frame.
        if (static_cast<uint64_t>(pixels.total()) > inputLimits().maxPixels) {
            f.problem = "frame " + std::to_string(f.number) + " of '" + path_ + "' is " + std::to_string(pixels.cols) +
                        "x" + std::to_string(pixels.rows) + " pixels, more than the limit of " +
                        std::to_string(inputLimits().maxPixels) + " (raise it with --max-pixels)";
            return true;
        }
        if (videoFps_ > 0) f.timeMs = static_cast<double>(position_ - 1) * kMsPerSecond / videoFps_;
        f.pixels = pixels;
        return true;
    }
    if (position_ >= static_cast<long>(images_.size())) return false;
    const auto& [number, file] = images_[static_cast<size_t>(position_++)];
    f.number = number;
    f.file = file;
    return true;
}

void CineFrames::decode(CineFrame& f) const {
    try {
        if (f.dicomIndex >= 0) f.pixels = readers_->frame(f.dicomIndex);
        else if (!f.file.empty()) f.pixels = readFrame(f.file).pixels;
    } catch (const InputError& e) {
        f.problem = e.what();
    }
}

const RegionCalibration* CineFrames::calibration() const { return dicom_ ? &dicom_->calibration() : nullptr; }

std::optional<SegmentedImage> CineFrames::segmentedImage() const {
    if (!dicom_) return std::nullopt;
    return SegmentedImage{path_, dicom_->instanceUid(), dicom_->frameCount(), dicom_->frameSize()};
}

SourceImage CineFrames::sourceImage() const {
    if (!dicom_) throw InputError("'" + path_ + "' is not a DICOM file");
    return readSourceImage(*dicom_, path_);
}

}  // namespace orbelin_gate
