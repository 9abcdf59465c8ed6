// Image operations whose results are bit-identical to the OpenCV calls they
// stand for, computed without starting a thread.
//
// OpenCV's parallel backend starts worker threads as soon as one call covers
// enough pixels to be split into two stripes. The library promises its callers
// that it starts no thread, so every operation whose OpenCV form can split
// goes through here.
#pragma once

#include <opencv2/core.hpp>

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

namespace orbelin {

using Contours = std::vector<std::vector<cv::Point>>;

// A border's bookkeeping, and its points, while the borders of an image are followed.
struct TracedBorder;
struct TracedPoint;

// The lists border following builds, for a caller that follows several
// images in one call: each following reuses the room the last one grew.
struct BorderScratch {
    BorderScratch();
    ~BorderScratch();
    BorderScratch(const BorderScratch&) = delete;
    BorderScratch& operator=(const BorderScratch&) = delete;

    // Room for the points of the borders followed, unset until written.
    std::unique_ptr<TracedPoint[]> points;
    std::size_t pointRoom = 0;
    std::vector<TracedBorder> borders;
    std::vector<int> pending;
    // The contours of the last following.
    Contours contours;
};

// Same result as cv::cvtColor(src, dst, cv::COLOR_BGR2GRAY) for CV_8UC3 and
// CV_8UC4, ROIs included. Any other type, or an empty src, raises cv::Exception.
void bgrToGreySerial(const cv::Mat& src, cv::Mat& dst);

// Exactly the contours of cv::findContours(image > level, out, cv::RETR_TREE,
// cv::CHAIN_APPROX_NONE) for a CV_8UC1 image of any size (same contours,
// point order and contour order), every point shifted by offset.
Contours traceContours(const cv::Mat& image, int level = 0, cv::Point offset = cv::Point());

// traceContours of an image whose pixels are all 0 or 1, followed in place on
// `bordered`: that image inside a one-pixel border of zeros. Points are in
// the image's coordinates (the border left out) shifted by offset. Pixels stay
// non-zero exactly where they were. None as soon as more than `most` contours
// are found, for callers to whom only counts up to `most` matter.
std::optional<Contours> traceBorderedInPlace(cv::Mat& bordered, cv::Point offset, std::size_t most);
// The same into `scratch`: its contours, or null past `most`. The contours
// stay valid until the scratch is used again.
const Contours* traceBorderedInPlace(cv::Mat& bordered, cv::Point offset, std::size_t most,
                                     BorderScratch& scratch);

}  // namespace orbelin
