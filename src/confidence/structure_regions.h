#pragma once
// The images one structure's image score measures: a grey crop of the frame
// around the outline, and masks of the outline band, the interior and the
// surroundings, all of the crop's size.
#include "core/polygon_fill.h"
#include "core/serial_imgproc.h"
#include "entry/structure_table.h"

#include <opencv2/core/mat.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace orbelin {

// The memory every structure's regions are built in: sized once per call for
// the largest crop among its outlines and reused for each structure in turn,
// so a call allocates it once however many structures it scores.
class RegionPlanes {
public:
    // Room for the crop of every outline of `contours` that lies in a frame
    // of `frame`'s size (the others have no regions).
    RegionPlanes(cv::Size frame, const NamedContours& contours);

    // The k-th plane as a CV_8UC1 matrix of `size`; throws when it does not fit.
    cv::Mat plane(int k, cv::Size size);

    // Room for one byte per column of the widest crop.
    uint8_t* columnCounts(int width);

    // The working memory of the structures' polygon fills and band borders.
    PolygonFillScratch& fillScratch() { return fillScratch_; }
    BorderScratch& borderScratch() { return borderScratch_; }

    static constexpr int kPlanes = 5;

private:
    std::size_t planePixels_ = 0;
    std::size_t bytes_ = 0;
    // Left uninitialised: every plane is written before it is read.
    std::unique_ptr<uint8_t[]> storage_;
    PolygonFillScratch fillScratch_;
    BorderScratch borderScratch_;
};

struct StructureRegions {
    cv::Rect crop;       // upright bounding rectangle of the outline, in frame coordinates
    cv::Mat grey;        // the frame inside `crop`, in grey
    cv::Mat band;        // non-zero within a dot of thickness 10 around every outline point
    cv::Mat interior;    // 1 inside the band's hole (the second of exactly two band contours)
    bool hasInterior = false;
    cv::Mat outside;     // 1 outside the filled outline grown by a 9 × 9 square; empty unless asked for
    int filled = 0;      // pixels of the filled outline, all inside the crop
};

// Which regions a structure's score looks at: the interior always; the band
// and the outside only where the edge term is the contrast between them.
enum class Regions { kInteriorOnly, kWithContrast };

// Throws when the outline is empty or leaves the frame, and when the frame
// cannot be turned into grey (a channel count other than 3 or 4). The
// matrices are views of `planes`, valid until it builds the next structure.
StructureRegions structureRegions(const cv::Mat& image, const std::vector<cv::Point>& outline,
                                  RegionPlanes& planes, Regions wanted = Regions::kWithContrast);

// The outline drawn as one filled polygon of `value` into `canvas`, whose top
// left corner lies at `origin` of the frame, as cv::drawContours fills it.
// Filling is translation-invariant, so a canvas covering the outline's
// bounding rectangle holds exactly the pixels a frame-sized canvas would.
// Every point must lie on the canvas.
void fillOutline(cv::Mat& canvas, const std::vector<cv::Point>& outline, cv::Point origin, uint8_t value);
void fillOutline(cv::Mat& canvas, const std::vector<cv::Point>& outline, cv::Point origin, uint8_t value,
                 PolygonFillScratch& scratch);

}  // namespace orbelin
