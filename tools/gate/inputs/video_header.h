#pragma once
// A video's frame size as FFmpeg's demuxer reads it from the container's
// header, before any frame is decoded. OpenCV's FFmpeg capture probes the
// streams when it opens a file, decoding frames of whatever size they are,
// and only then tells the size: a video past the pixel limit is refused
// here first, at the cost of its header.
#include <string>

namespace orbelin_gate {

// Throws InputError naming the file when its first video stream (the one
// OpenCV's capture reads) declares more pixels than --max-pixels. The
// header is read with a bounded probe; a stream whose header gives no size
// is probed with its decoder held to the limit, so that a frame past it is
// refused before it is allocated. A file FFmpeg cannot read is left for
// the capture to refuse.
void checkVideoFrameSize(const std::string& path);

}  // namespace orbelin_gate
