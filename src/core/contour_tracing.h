#pragma once
// Border following: the contours of cv::findContours with RETR_TREE and
// CHAIN_APPROX_NONE, bit for bit, followed without starting a thread (OpenCV's
// contour search starts its worker pool on large images).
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
