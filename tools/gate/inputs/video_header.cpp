#include "gate/inputs/video_header.h"

#include "gate/common/input_error.h"
#include "gate/common/input_limits.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/log.h>
}

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace orbelin_gate {

namespace {

// What FFmpeg reads to tell the format and the streams: its own defaults,
// set here so that they bound this probe whatever a build of it defaults to.
constexpr int64_t kFormatProbeBytes = 1 << 20;
constexpr int64_t kProbeBytes = 5000000;
constexpr int64_t kProbeMicroseconds = 5000000;

struct CloseInput {
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};

const AVCodecParameters* firstVideo(const AVFormatContext& c) {
    for (unsigned i = 0; i < c.nb_streams; ++i)
        if (c.streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) return c.streams[i]->codecpar;
    return nullptr;
}

// Each stream's decoder, should the probe decode a frame, refuses one past the limit before allocating it.
void probeHeldToTheLimit(AVFormatContext& c) {
    std::vector<AVDictionary*> options(c.nb_streams, nullptr);
    for (AVDictionary*& o : options) av_dict_set_int(&o, "max_pixels", static_cast<int64_t>(inputLimits().maxPixels), 0);
    avformat_find_stream_info(&c, options.data());
    for (AVDictionary*& o : options) av_dict_free(&o);
}

void refuseOverLimit(const std::string& path, const AVCodecParameters& video) {
    const uint64_t pixels = static_cast<uint64_t>(std::max(0, video.width)) * static_cast<uint64_t>(std::max(0, video.height));
    if (pixels > inputLimits().maxPixels)
        throw InputError("'" + path + "' is a video of " + std::to_string(video.width) + "x" +
                         std::to_string(video.height) + " pixels, more than the limit of " +
                         std::to_string(inputLimits().maxPixels) + " (raise it with --max-pixels)");
}

}  // namespace

void checkVideoFrameSize(const std::string& path) {
    // FFmpeg's warnings (a JPEG frame's missing end marker, advice on its own
    // options) at the level OpenCV's capture sets when it first opens a file.
    static std::once_flag quiet;
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_ERROR); });
    AVDictionary* options = nullptr;
    av_dict_set_int(&options, "probesize", kProbeBytes, 0);
    av_dict_set_int(&options, "formatprobesize", kFormatProbeBytes, 0);
    av_dict_set_int(&options, "analyzeduration", kProbeMicroseconds, 0);
    AVFormatContext* opened = nullptr;
    const int status = avformat_open_input(&opened, path.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (status < 0) return;
    const std::unique_ptr<AVFormatContext, CloseInput> context(opened);
    const AVCodecParameters* video = firstVideo(*context);
    if (!video || !avcodec_find_decoder(video->codec_id)) return;
    refuseOverLimit(path, *video);
    // The header's size may be missing or untrue: the decoder's is the one read.
    probeHeldToTheLimit(*context);
    video = firstVideo(*context);
    if (video->width <= 0 || video->height <= 0)
        throw InputError("'" + path + "' is a video whose first frames do not decode within the limit of " +
                         std::to_string(inputLimits().maxPixels) +
                         " pixels (larger, or damaged; raise the limit with --max-pixels)");
    refuseOverLimit(path, *video);
}

}  // namespace orbelin_gate
