#include "gate/outputs/overlay_movie.h"

#include "gate/common/output_error.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace orbelin_gate {

// A video's container by the target's extension, and how it is written and read back.
struct VideoFormat {
    const char* extension;
    int backend;
    int fourcc;
};

namespace {

constexpr double kDefaultFps = 10.0;  // when the recording gives no frame time
// Frame rates a player shows; a frame time outside them is kept to them.
constexpr double kMinFps = 1.0, kMaxFps = 240.0;
constexpr double kMsPerSecond = 1000.0;
constexpr int kTileWidth = 320;
constexpr int kSheetColumns = 4;
constexpr int kTileGap = 4;
const cv::Scalar kSheetBackground(32, 32, 32);
constexpr int kTileFont = cv::FONT_HERSHEY_SIMPLEX;
constexpr double kTileFontScale = 0.45;

const VideoFormat kVideoFormats[] = {
    {".avi", cv::CAP_OPENCV_MJPEG, cv::VideoWriter::fourcc('M', 'J', 'P', 'G')},
    {".mp4", cv::CAP_FFMPEG, cv::VideoWriter::fourcc('m', 'p', '4', 'v')},
};
// The frame the encoder is tried on before a run.
constexpr int kProbeSide = 32;
constexpr int kProbeFrames = 2;

const VideoFormat* videoFormatOf(const std::string& path) {
    for (const VideoFormat& f : kVideoFormats) {
        const std::size_t n = std::strlen(f.extension);
        if (path.size() < n) continue;
        std::string tail = path.substr(path.size() - n);
        std::transform(tail.begin(), tail.end(), tail.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (tail == f.extension) return &f;
    }
    return nullptr;
}

cv::Mat tile(const cv::Mat& overlay, long number) {
    cv::Mat small;
    const double scale = static_cast<double>(kTileWidth) / overlay.cols;
    cv::resize(overlay, small, cv::Size(kTileWidth, std::max(1, static_cast<int>(std::lround(overlay.rows * scale)))),
               0, 0, cv::INTER_AREA);
    // Top right, clear of the overlay's legend.
    const std::string label = "frame " + std::to_string(number);
    int baseline = 0;
    const cv::Size size = cv::getTextSize(label, kTileFont, kTileFontScale, 1, &baseline);
    const cv::Point at(small.cols - size.width - 6, size.height + 6);
    cv::rectangle(small, cv::Rect(at.x - 3, at.y - size.height - 3, size.width + 6, size.height + baseline + 6),
                  kSheetBackground, cv::FILLED);
    cv::putText(small, label, at, kTileFont, kTileFontScale, {255, 255, 255}, 1, cv::LINE_AA);
    return small;
}

// The overlay scaled to fit `size` whole, its shape kept, on the sheet's
// background: a taller caption band is made smaller, never cut.
cv::Mat fitted(const cv::Mat& overlay, cv::Size size) {
    const double scale = std::min(static_cast<double>(size.width) / overlay.cols,
                                  static_cast<double>(size.height) / overlay.rows);
    const cv::Size inner(std::clamp(static_cast<int>(std::lround(overlay.cols * scale)), 1, size.width),
                         std::clamp(static_cast<int>(std::lround(overlay.rows * scale)), 1, size.height));
    cv::Mat out(size, overlay.type(), kSheetBackground);
    cv::resize(overlay, out(cv::Rect(cv::Point(0, 0), inner)), inner, 0, 0, cv::INTER_AREA);
    return out;
}

// Whether the video holds `frames` frames, its last one decodable.
std::string readBack(const std::string& path, size_t frames, const VideoFormat& format) {
    cv::VideoCapture check(path, format.backend);
    if (!check.isOpened()) return "the written file does not open as a video";
    const double count = check.get(cv::CAP_PROP_FRAME_COUNT);
    if (count != static_cast<double>(frames))
        return "the written file holds " + std::to_string(static_cast<long>(count)) + " of its " +
               std::to_string(frames) + " frames";
    cv::Mat last;
    if (!check.set(cv::CAP_PROP_POS_FRAMES, static_cast<double>(frames - 1)) || !check.read(last) || last.empty())
        return "the written file's last frame does not decode";
    return "";
}

}  // namespace

void checkOverlayEncoder(const std::string& path) {
    const VideoFormat* format = videoFormatOf(path);
    if (!format) {
        if (!cv::haveImageWriter(path))
            throw OutputError("cannot write the overlays to '" + path + "': name a video (.avi, .mp4) or a picture " +
                              "(.png, .jpg) for a contact sheet");
        return;
    }
    OutputFile probe(path);  // removed, never committed
    std::string problem;
    try {
        cv::VideoWriter writer;
        if (!writer.open(probe.temporary(), format->backend, format->fourcc, kDefaultFps,
                         cv::Size(kProbeSide, kProbeSide))) {
            problem = "no encoder opens it";
        } else {
            for (int i = 0; i < kProbeFrames; ++i)
                writer.write(cv::Mat(kProbeSide, kProbeSide, CV_8UC3, cv::Scalar::all(64 * i)));
            writer.release();
            problem = readBack(probe.temporary(), kProbeFrames, *format);
        }
    } catch (const cv::Exception& e) {
        problem = e.what();
    }
    if (!problem.empty())
        throw OutputError("cannot write the overlay video '" + path + "': this machine's OpenCV cannot write " +
                          format->extension + " (" + problem + "); name an .avi, which it always writes");
}

OverlayMovie::OverlayMovie(std::string path, std::optional<double> frameTimeMs)
    : path_(std::move(path)),
      file_(path_),
      format_(videoFormatOf(path_)),
      fps_(frameTimeMs && *frameTimeMs > 0 && std::isfinite(*frameTimeMs)
               ? std::clamp(kMsPerSecond / *frameTimeMs, kMinFps, kMaxFps)
               : kDefaultFps) {}

void OverlayMovie::add(const cv::Mat& overlay, long number) {
    if (!problem_.empty()) return;
    ++frames_;
    try {
        if (!format_) {
            if (frames_ > kMaxSheetFrames) {
                problem_ = "a contact sheet holds at most " + std::to_string(kMaxSheetFrames) +
                           " frames; write the overlays to an .avi instead";
                tiles_.clear();
                return;
            }
            tiles_.push_back(tile(overlay, number));
            return;
        }
        if (!writer_.isOpened()) {
            size_ = overlay.size();
            if (!writer_.open(file_.temporary(), format_->backend, format_->fourcc, fps_, size_)) {
                problem_ = "cannot write the overlay video to '" + path_ + "'";
                return;
            }
        }
        if (overlay.size() == size_) {
            writer_.write(overlay);
        } else {  // frames and captions may differ in size; the video keeps the first's
            writer_.write(fitted(overlay, size_));
        }
    } catch (const cv::Exception& e) {
        problem_ = "cannot write the overlays to '" + path_ + "': " + e.what();
    }
}

std::string OverlayMovie::finish() {
    if (!problem_.empty()) return problem_;
    try {
        if (format_) {
            if (!writer_.isOpened()) return "no frame to write to '" + path_ + "'";
            writer_.release();
            // The writer reports no failed write (a full disk): what reads back is what was written.
            if (const std::string problem = readBack(file_.temporary(), frames_, *format_); !problem.empty())
                return "cannot write the overlay video to '" + path_ + "': " + problem;
            file_.commit();
            return "";
        }
        if (tiles_.empty()) return "no frame to put on the contact sheet '" + path_ + "'";
        const int columns = std::min<int>(kSheetColumns, static_cast<int>(tiles_.size()));
        const int rows = static_cast<int>((tiles_.size() + columns - 1) / columns);
        int tileHeight = 0;
        for (const cv::Mat& t : tiles_) tileHeight = std::max(tileHeight, t.rows);
        cv::Mat sheet(rows * (tileHeight + kTileGap) + kTileGap, columns * (kTileWidth + kTileGap) + kTileGap, CV_8UC3,
                      kSheetBackground);
        for (size_t i = 0; i < tiles_.size(); ++i) {
            const int r = static_cast<int>(i) / columns, c = static_cast<int>(i) % columns;
            tiles_[i].copyTo(sheet(cv::Rect(kTileGap + c * (kTileWidth + kTileGap), kTileGap + r * (tileHeight + kTileGap),
                                            tiles_[i].cols, tiles_[i].rows)));
        }
        writePicture(path_, sheet, "contact sheet");
        return "";
    } catch (const cv::Exception& e) {
        return "cannot write the overlays to '" + path_ + "': " + e.what();
    } catch (const OutputError& e) {
        return e.what();
    }
}

}  // namespace orbelin_gate
