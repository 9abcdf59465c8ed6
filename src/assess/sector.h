#pragma once
// The imaging sector of a frame: the fan of echo data a phased-array probe
// draws, found from the pixels themselves.
#include <opencv2/core/mat.hpp>
#include <opencv2/core/types.hpp>

#include <optional>

namespace orbelin_assess {

// A fan: the region between two straight edges that meet at the apex (the
// probe face), out to `radius` from it.
struct Sector {
    cv::Point2d apex;
    cv::Point2d leftEdge;   // unit direction from the apex along the left edge (downwards)
    cv::Point2d rightEdge;  // the same for the right edge
    double radius = 0.0;    // pixels
};

// Where the echo data lies, and how that was found: the fan from the
// frame's pixels (within the DICOM region, when there is one), else the
// region alone; the apex is the fan's, else the region's reference pixel.
struct SectorFinding {
    std::optional<Sector> fan;
    std::optional<cv::Rect> region;  // the DICOM region, within the frame
    std::optional<cv::Point2d> apex;
    bool held = false;  // the fan is one found before, which the frame still fits
};

// Finds the fan in a grey frame, within `bounds` (the whole frame, or the
// DICOM region's rectangle). None when no fan-shaped region of echo data is
// found (a linear probe's rectangle, a blank frame, a frame that is all
// echo). Tolerates burnt-in text, scales and an ECG trace beside or over the
// fan's rim, and dark blood pools inside it.
std::optional<Sector> findSector(const cv::Mat& grey, const cv::Rect& bounds);

// Whether `p` lies inside the fan (edges and rim included).
bool insideSector(const Sector& s, cv::Point2d p);

// The pixels of row `y` from `x0` to `x1` whose centres insideSector finds
// inside the fan, first to last (first > last when none): along a row each
// of its tests changes its answer at most once (an edge) or twice (the rim),
// as the rounding of its sums and products keeps their order.
struct Span {
    int first, last;
};
Span insideSpan(const Sector& s, int y, int x0, int x1);

// The frame's grey picture for the search: BGR and BGRA converted as usual,
// other channel counts read from their first channel.
cv::Mat greyOf(const uint8_t* pixels, uint32_t channels, int32_t width, int32_t height);

}  // namespace orbelin_assess
