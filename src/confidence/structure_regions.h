#pragma once
// The regions one structure's image score measures, all of the size of the
// crop of the frame around its outline: the outline band, the interior and
// the surroundings. The crop's grey and the outside region are made row by
// row as they are measured (OutsideRows, and the sums), so only three planes
// of the crop's size are held.
#include "core/contour_tracing.h"
#include "core/polygon_fill.h"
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

    // The k-th of kRows rows of one byte per column of the widest crop.
    uint8_t* row(int k, int width);
    // kGreyRows rows of `width` bytes as a CV_8UC1 matrix of `rows` rows.
    cv::Mat greyRows(int rows, int width);

    // The k-th of kBoundLists lists of one int per row of the tallest crop
    // and of the outline band's reach above and below it; `rows` may not exceed that.
    int* rowBounds(int k, int rows);

    static constexpr int kRows = 2;
    // Four for the band's dots, two each for the extents along the rows of
    // the outline's segments, the band, the grown outline and both.
    static constexpr int kBoundLists = 12;
    // Rows of the crop turned grey at a time where the sums pass does not
    // make the grey itself (BGRA frames, narrow crops, processors without
    // AVX2): enough to keep the conversion's loops long, few enough to stay
    // in the nearest cache.
    static constexpr int kGreyRows = 16;

    // The working memory of the structures' polygon fills and band borders.
    PolygonFillScratch& fillScratch() { return fillScratch_; }
    BorderScratch& borderScratch() { return borderScratch_; }

    static constexpr int kPlanes = 3;

private:
    std::size_t planePixels_ = 0;
    std::size_t rowBytes_ = 0;
    std::size_t boundRows_ = 0;
    std::size_t planesAt_ = 0;
    std::size_t bytes_ = 0;
    // Left uninitialised: every plane is written before it is read.
    std::unique_ptr<uint8_t[]> storage_;
    PolygonFillScratch fillScratch_;
    BorderScratch borderScratch_;
};

// Where a structure's plane has set pixels, row by row: on row y of the
// crop, only in the columns lo[y] to hi[y] (none where lo[y] > hi[y]). A
// view of lists in RegionPlanes, valid until it builds the next structure.
struct RowColumns {
    int* lo = nullptr;
    int* hi = nullptr;
};

struct StructureRegions {
    cv::Rect crop;       // upright bounding rectangle of the outline, in frame coordinates
    cv::Mat frame;       // the frame inside `crop`, in its own colours (shared, not copied)
    cv::Mat band;        // non-zero within a dot of thickness 10 around every outline point
    cv::Mat interior;    // 1 inside the band's hole (the second of exactly two band contours)
    bool hasInterior = false;
    // Non-zero where the filled outline, grown by 4 pixels along its rows,
    // lies; the outside region is read from it by OutsideRows. Empty unless asked for.
    cv::Mat grownRows;
    int filled = 0;      // pixels of the filled outline, all inside the crop
    // Per crop row, the columns from `lo` to `hi` (none when lo > hi)
    // outside which the row's regions are known without reading them: no
    // band or interior pixel lies there (the interior is filled from a
    // border of band pixels, so it lies within the band's columns), and,
    // when `grownRows` is made, no grown row within reach sets a column
    // there either, so those columns are outside.
    RowColumns inPlay;
};

// The outside region, 1 outside the filled outline grown by a 9 × 9 square
// and 0 inside it, one row after another from the top: each row is the
// columns no row within 4 rows of it reaches in `grownRows`. `counts` and
// `row` hold a byte per column.
class OutsideRows {
public:
    OutsideRows(const cv::Mat& grownRows, uint8_t* counts, uint8_t* row);
    // The next row, valid until the next call.
    const uint8_t* next();

    // What makes the next row, for a caller that makes it itself: the row of
    // `grownRows` that comes into reach and the one that leaves it (null
    // where there is none), by which the running counts are moved; the row
    // is 1 where the moved count is 0.
    struct Window {
        const uint8_t* add;
        const uint8_t* drop;
        uint8_t* counts;
    };
    Window step();

    // Rows above and below a row whose grown rows reach it.
    static constexpr int kReach = 4;

private:
    cv::Mat grown_;
    uint8_t* counts_;
    uint8_t* row_;
    int y_ = 0;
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
