#pragma once
// The images one structure's image score measures: a grey crop of the frame
// around the outline, and masks of the outline band, the interior and the
// surroundings, all of the crop's size.
#include <opencv2/core/mat.hpp>

#include <vector>

namespace orbelin {

struct StructureRegions {
    cv::Rect crop;       // upright bounding rectangle of the outline, in frame coordinates
    cv::Mat grey;        // the frame inside `crop`, in grey
    cv::Mat band;        // 1 within a dot of thickness 10 around every outline point
    cv::Mat interior;    // 1 inside the band's hole (the second of exactly two band contours)
    bool hasInterior = false;
    cv::Mat outside;     // 1 outside the filled outline grown by a 9 × 9 square
};

// Throws when the outline is empty or leaves the frame, and when the frame
// cannot be turned into grey (a channel count other than 3 or 4).
StructureRegions structureRegions(const cv::Mat& image, const std::vector<cv::Point>& outline);

// The outline drawn as one filled polygon of `value` into `canvas`, whose top
// left corner lies at `origin` of the frame. Filling is translation-invariant,
// so a canvas covering the outline's bounding rectangle holds exactly the
// pixels a frame-sized canvas would.
void fillOutline(cv::Mat& canvas, const std::vector<cv::Point>& outline, cv::Point origin, int value);

}  // namespace orbelin
