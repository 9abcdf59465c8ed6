#include "confidence/structure_regions.h"

#include "core/byte_runs.h"
#include "core/contour_tracing.h"
#include "core/point_bounds.h"
#include "core/polygon_fill.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <stdexcept>

namespace orbelin {

namespace {

// Reach of the 9 × 9 square the structure mask is grown by, on each side.
constexpr int kGrowth = OutsideRows::kReach;
constexpr uint8_t kMaskValue = 255;

// A dot of thickness 10 at an integer point (cv::circle, radius 0, LINE_8) is
// OpenCV's filled integer circle of radius 5: these are its half widths on
// the rows 5 above to 5 below the point. The crop's border cuts it like any
// drawing.
constexpr int kDotRadius = 5;
constexpr std::array<int, 2 * kDotRadius + 1> kDotHalfWidths = {0, 3, 4, 4, 4, 5, 4, 4, 4, 3, 0};
// How far past a piece's rows its spans read: its band reaches kDotRadius
// rows beyond the piece, and each band row reads the rows kDotRadius further.
constexpr int kDotReach = 2 * kDotRadius;

enum Plane { kGrown, kBorderedBand, kInterior };
// The row bounds lists the dots are worked out in, and those the extents of
// the band, the grown outline and both are kept in.
enum BoundList {
    kRowLeft, kRowRight, kSpanLeft, kSpanRight, kSegmentsLo, kSegmentsHi, kBandLo, kBandHi, kGrownLo, kGrownHi,
    kInPlayLo, kInPlayHi
};

// Extents of `rows` rows with nothing set yet, in the lists `lo` and `hi`,
// and of as many rows as `margin` above and below them.
RowColumns emptyExtents(RegionPlanes& planes, BoundList lo, BoundList hi, int rows, int margin = 0) {
    const int all = rows + 2 * margin;
    int* const los = planes.rowBounds(lo, all);
    int* const his = planes.rowBounds(hi, all);
    std::fill(los, los + all, INT_MAX);
    std::fill(his, his + all, INT_MIN);
    return {los + margin, his + margin};
}

// The band's extents widened on each row by the grown rows' that reach it:
// the least first column and greatest last of nine rows, in loops the
// compiler runs several rows at a time (the lists do not overlap).
RowColumns inPlayOf(const RowColumns& band, const RowColumns& grown, RegionPlanes& planes, int rows) {
    const RowColumns both = emptyExtents(planes, kInPlayLo, kInPlayHi, rows);
    constexpr int kReach = OutsideRows::kReach;
    const int* __restrict bandLo = band.lo;
    const int* __restrict grownLo = grown.lo;
    int* __restrict lo = both.lo;
    for (int y = 0; y < rows; ++y) {
        int least = bandLo[y];
        for (int k = -kReach; k <= kReach; ++k) least = std::min(least, grownLo[y + k]);
        lo[y] = least;
    }
    const int* __restrict bandHi = band.hi;
    const int* __restrict grownHi = grown.hi;
    int* __restrict hi = both.hi;
    for (int y = 0; y < rows; ++y) {
        int greatest = bandHi[y];
        for (int k = -kReach; k <= kReach; ++k) greatest = std::max(greatest, grownHi[y + k]);
        hi[y] = greatest;
    }
    return both;
}

// Widens row y's extent to hold the columns from left to right.
void widen(const RowColumns& e, int y, int left, int right) {
    e.lo[y] = std::min(e.lo[y], left);
    e.hi[y] = std::max(e.hi[y], right);
}

// The outline's upright bounding rectangle (cv::boundingRect's: from the
// least to the greatest x and y, both included) when every point lies in a
// frame of `frame`'s size; none when one does not, or the outline is empty.
// One pass finds both, since the points lie in the frame exactly when the
// extremes do.
std::optional<cv::Rect> cropInFrame(const std::vector<cv::Point>& outline, cv::Size frame) {
    if (outline.empty()) return std::nullopt;
    const PointBounds b = boundsOf(outline);
    if (b.left < 0 || b.top < 0 || b.right >= frame.width || b.bottom >= frame.height) return std::nullopt;
    return cv::Rect(b.left, b.top, b.right - b.left + 1, b.bottom - b.top + 1);
}

// Planes are continuous: one memset clears them.
void clear(cv::Mat& plane) { std::memset(plane.data, 0, plane.total()); }

// The crop with a one-pixel border all round, as the band is built in.
cv::Size bordered(cv::Size crop) { return {crop.width + 2, crop.height + 2}; }

size_t pixelsOf(cv::Size size) { return static_cast<size_t>(size.width) * static_cast<size_t>(size.height); }

// A plane's geometry held in locals. Byte stores may alias anything, so
// through a cv::Mat the compiler reloads its data pointer and step after
// every pixel written; copies it can keep in registers.
struct PlaneRows {
    explicit PlaneRows(cv::Mat& plane)
        : data(plane.data), step(plane.step[0]), rows(plane.rows), cols(plane.cols) {}
    uint8_t* row(int y) const { return data + static_cast<size_t>(y) * step; }

    uint8_t* data;
    size_t step;
    int rows, cols;
};

// Sets the pixels left..right of a row to 1. Most band spans are a few dots
// wide: two overlapping stores cover them, far cheaper than a call per row.
void setSpan(uint8_t* row, int left, int right) {
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    constexpr uint32_t kOnes4 = 0x01010101u;
    const int length = right - left + 1;
    if (length > 16) {
        std::memset(row + left, 1, static_cast<size_t>(length));
    } else if (length >= 8) {
        std::memcpy(row + left, &kOnes, 8);
        std::memcpy(row + right - 7, &kOnes, 8);
    } else if (length >= 4) {
        std::memcpy(row + left, &kOnes4, 4);
        std::memcpy(row + right - 3, &kOnes4, 4);
    } else {
        // One to three pixels: these three stores cover them.
        row[left] = 1;
        row[(left + right) / 2] = 1;
        row[right] = 1;
    }
}

// Steps along which each row of the dots stays one span: from a pixel to
// itself or one of its 8 neighbours, never going both down and up.
class MonotonePiece {
public:
    bool continues(cv::Point from, cv::Point to) {
        const cv::Point d = to - from;
        if (std::abs(d.x) > 1 || std::abs(d.y) > 1) return false;
        if (d.y == 0) return true;
        if (direction_ == 0) direction_ = d.y;
        return d.y == direction_;
    }

private:
    int direction_ = 0;
};

// What stampDots finds on the way: the band's extents, and the rows that
// the outline's segments spanning more than kDotRadius rows cover.
struct Stamped {
    RowColumns extents;
    int64_t longSegmentRows = 0;
};

// The rows a segment covers when its ends lie more than kDotRadius rows
// apart, else 0.
int64_t longSegmentRows(cv::Point a, cv::Point b) {
    const int64_t rows = std::abs(int64_t{b.y} - a.y);
    return rows > kDotRadius ? rows + 1 : 0;
}

// The band's dots, one piece of the outline at a time. Along a piece the
// dots that reach a band row come from consecutive points (their rows are
// monotone), and two consecutive dots' spans of a row touch or overlap
// (their centres are at most a pixel apart, half widths are never
// negative), so a band row of the piece's dots is one span: from the
// leftmost point of each nearby row less its dot's half width there, to the
// rightmost plus it. A pass over the points keeps each row's leftmost and
// rightmost point, with the kDotReach rows on either side of the piece
// holding none (a band row reaches kDotRadius rows beyond the piece, and
// looks kDotRadius rows further); then every band row's span is worked out, in a loop the
// compiler can run several rows at a time, and set. Cut by the band's border
// like any drawing.
//
// The band's extent on each row is kept on the way, and, for the filled
// outline's rows (maskRowsOf), the rows covered by the segments whose ends
// lie more than kDotRadius rows apart: such a segment always ends a piece,
// or is the one closing the outline.
Stamped stampDots(cv::Mat& plane, const std::vector<cv::Point>& outline, cv::Point origin, RegionPlanes& planes) {
    // Indexed by band row, from kDotReach rows above the band to as many below.
    const int boundRows = plane.rows + 2 * kDotReach;
    int* const rowLeft = planes.rowBounds(kRowLeft, boundRows) + kDotReach;
    int* const rowRight = planes.rowBounds(kRowRight, boundRows) + kDotReach;
    int* const spanLeft = planes.rowBounds(kSpanLeft, boundRows) + kDotReach;
    int* const spanRight = planes.rowBounds(kSpanRight, boundRows) + kDotReach;
    Stamped stamped{emptyExtents(planes, kBandLo, kBandHi, plane.rows)};
    int* __restrict const bandLo = stamped.extents.lo;
    int* __restrict const bandHi = stamped.extents.hi;
    const PlaneRows band(plane);
    const cv::Point* const points = outline.data();
    const size_t n = outline.size();
    stamped.longSegmentRows = longSegmentRows(points[n - 1], points[0]);
    for (size_t i = 0; i < n;) {
        MonotonePiece piece;
        cv::Point last = points[i] - origin;
        int top = last.y, bottom = last.y;
        rowLeft[last.y] = rowRight[last.y] = last.x;
        size_t j = i + 1;
        for (; j < n; ++j) {
            const cv::Point p = points[j] - origin;
            if (!piece.continues(last, p)) {
                stamped.longSegmentRows += longSegmentRows(last, p);
                break;
            }
            last = p;
            // A piece reaches a new row only one beyond its first or last.
            if (p.y < top || p.y > bottom) {
                top = std::min(top, p.y);
                bottom = std::max(bottom, p.y);
                rowLeft[p.y] = rowRight[p.y] = p.x;
                continue;
            }
            rowLeft[p.y] = std::min(rowLeft[p.y], p.x);
            rowRight[p.y] = std::max(rowRight[p.y], p.x);
        }
        // Rows without points of the piece widen no span.
        for (int k = 1; k <= kDotReach; ++k) {
            rowLeft[top - k] = rowLeft[bottom + k] = INT_MAX;
            rowRight[top - k] = rowRight[bottom + k] = INT_MIN;
        }
        const int yFrom = std::max(top - kDotRadius, 0), yTo = std::min(bottom + kDotRadius, band.rows - 1);
        for (int y = yFrom; y <= yTo; ++y) {
            int left = INT_MAX, right = INT_MIN;
            for (int k = 0; k <= 2 * kDotRadius; ++k) {
                const int half = kDotHalfWidths[static_cast<size_t>(k)];
                left = std::min(left, rowLeft[y + kDotRadius - k] - half);
                right = std::max(right, rowRight[y + kDotRadius - k] + half);
            }
            spanLeft[y] = std::max(left, 0);
            spanRight[y] = std::min(right, band.cols - 1);
        }
        for (int y = yFrom; y <= yTo; ++y) {
            bandLo[y] = std::min(bandLo[y], spanLeft[y]);
            bandHi[y] = std::max(bandHi[y], spanRight[y]);
        }
        for (int y = yFrom; y <= yTo; ++y) setSpan(band.row(y), spanLeft[y], spanRight[y]);
        i = j;
    }
    return stamped;
}

// The columns the filled outline can hold on each row of the crop, given
// the band's: cv::drawContours draws a segment on its own rows and columns
// only, and fills a row only between crossings of the segments covering it,
// each crossing between its segment's ends. The dots of a segment's two
// ends reach every row it covers when they are at most kDotRadius rows
// apart, each at least at its own column, so the band's extent of the row
// holds the segment's columns there: only segments spanning more rows widen
// the band's extents, each on every row it covers, from its least to its
// greatest x. Outlines step between neighbouring pixels and have few such segments; an
// outline whose segments span many rows each would cost more to bound than
// to scan, and its rows are taken whole.
RowColumns maskRowsOf(const Stamped& band, const std::vector<cv::Point>& outline, cv::Point origin, cv::Size crop,
                      RegionPlanes& planes) {
    if (band.longSegmentRows == 0) return band.extents;
    const RowColumns e = emptyExtents(planes, kSegmentsLo, kSegmentsHi, crop.height);
    if (band.longSegmentRows > 2 * (static_cast<int64_t>(outline.size()) + crop.height)) {
        std::fill(e.lo, e.lo + crop.height, 0);
        std::fill(e.hi, e.hi + crop.height, crop.width - 1);
        return e;
    }
    std::copy(band.extents.lo, band.extents.lo + crop.height, e.lo);
    std::copy(band.extents.hi, band.extents.hi + crop.height, e.hi);
    cv::Point last = outline.back() - origin;
    for (const cv::Point& p : outline) {
        const cv::Point q = p - origin;
        if (longSegmentRows(last, q) != 0) {
            const int left = std::min(last.x, q.x), right = std::max(last.x, q.x);
            for (int y = std::min(last.y, q.y), bottom = std::max(last.y, q.y); y <= bottom; ++y)
                widen(e, y, left, right);
        }
        last = q;
    }
    return e;
}

// Index of the first pixel from `x` on that is (or, with `set` false, is
// not) a mask pixel, or `end`.
int findMaskPixel(const uint8_t* row, int x, int end, bool set, bool vectors) {
    return set ? firstEqual(row, x, end, kMaskValue, vectors) : firstDiffering(row, x, end, kMaskValue, vectors);
}

// Calls visit(y, row, start, end) for every run of mask pixels, row by row;
// gives the mask's pixel count. Mask pixels keep 255 whatever visit writes
// around them, so runs are still found after their neighbours changed. A run
// is visited once the next one's start is found: the search past its end
// reads the bytes there before visit writes them, not while the writes are
// still on their way to memory.
// Only the columns of each row's extent in `within` are searched.
template <typename Visit>
int forEachMaskRun(cv::Mat& mask, const RowColumns& within, Visit visit) {
    int count = 0;
    const int cols = mask.cols;
    const bool vectors = hasVectorPaths();
    for (int y = 0; y < mask.rows; ++y) {
        uint8_t* row = mask.ptr<uint8_t>(y);
        const int from = std::max(within.lo[y], 0), to = std::min(within.hi[y] + 1, cols);
        for (int start = findMaskPixel(row, from, to, true, vectors); start < to;) {
            const int end = findMaskPixel(row, start, to, false, vectors);
            count += end - start;
            const int next = findMaskPixel(row, end, to, true, vectors);
            visit(y, row, start, end);
            start = next;
        }
    }
    return count;
}

int maskCount(cv::Mat& mask, const RowColumns& within) {
    return forEachMaskRun(mask, within, [](int, uint8_t*, int, int) {});
}

// Marks with 1, in place, every pixel of the 0/255 mask that is not a mask
// pixel but has one within kGrowth columns; gives the mask's pixel count.
// The mask's pixels are 255 and the others 0 or already 1, so setting the
// lowest bit marks the others and leaves mask pixels as they are: no test
// per pixel, and kGrowth pixels away from the row's ends, a fixed count.
// Each row's extent, from its first run's marks to its last's, goes to `extents`.
int growRows(cv::Mat& mask, const RowColumns& within, const RowColumns& extents) {
    const int cols = mask.cols;
    const auto mark = [](uint8_t* from, int count) {
        if (count == kGrowth) {
            static_assert(kGrowth == sizeof(uint32_t), "kGrowth pixels are marked as one word");
            uint32_t word;
            std::memcpy(&word, from, sizeof word);
            word |= 0x01010101u;
            std::memcpy(from, &word, sizeof word);
            return;
        }
        for (int k = 0; k < count; ++k) from[k] |= 1;
    };
    return forEachMaskRun(mask, within, [cols, mark, &extents](int y, uint8_t* row, int start, int end) {
        widen(extents, y, std::max(start - kGrowth, 0), std::min(end + kGrowth, cols) - 1);
        if (start >= kGrowth)
            mark(row + start - kGrowth, kGrowth);
        else
            mark(row, start);
        if (end + kGrowth <= cols)
            mark(row + end, kGrowth);
        else
            mark(row + end, cols - end);
    });
}

// Moves the running counts from one output row to the next, taking in the
// row that comes into reach and letting go of the one that leaves it, and
// writes the output row: one pass over the columns.
template <bool adding, bool dropping>
void slideCounts(uint8_t* __restrict counts, const uint8_t* __restrict add, const uint8_t* __restrict drop,
                 uint8_t* __restrict out, int cols) {
    for (int x = 0; x < cols; ++x) {
        uint8_t c = counts[x];
        if (adding) c = static_cast<uint8_t>(c + (add[x] != 0));
        if (dropping) c = static_cast<uint8_t>(c - (drop[x] != 0));
        counts[x] = c;
        if (out) out[x] = c == 0 ? 1 : 0;
    }
}

}  // namespace

RegionPlanes::RegionPlanes(cv::Size frame, const NamedContours& contours) {
    size_t widest = 0, tallest = 0;
    for (const auto& entry : contours) {
        const std::vector<cv::Point>& outline = entry.second;
        const std::optional<cv::Rect> crop = cropInFrame(outline, frame);
        if (!crop) continue;
        const cv::Size size = bordered(crop->size());
        planePixels_ = std::max(planePixels_, pixelsOf(size));
        widest = std::max(widest, static_cast<size_t>(size.width));
        tallest = std::max(tallest, static_cast<size_t>(size.height));
    }
    rowBytes_ = widest;
    boundRows_ = tallest + 2 * kDotReach;
    // The row bounds come first, where the block's alignment suits ints.
    planesAt_ = kBoundLists * boundRows_ * sizeof(int);
    bytes_ = planesAt_ + kPlanes * planePixels_ + (kRows + kGreyRows) * rowBytes_;
    storage_.reset(new uint8_t[bytes_]);
}

int* RegionPlanes::rowBounds(int k, int rows) {
    CV_Assert(k >= 0 && k < kBoundLists && rows >= 0 && static_cast<size_t>(rows) <= boundRows_);
    return reinterpret_cast<int*>(storage_.get()) + static_cast<size_t>(k) * boundRows_;
}

cv::Mat RegionPlanes::plane(int k, cv::Size size) {
    CV_Assert(k >= 0 && k < kPlanes && pixelsOf(size) <= planePixels_);
    return cv::Mat(size, CV_8UC1, storage_.get() + planesAt_ + static_cast<size_t>(k) * planePixels_);
}

uint8_t* RegionPlanes::row(int k, int width) {
    CV_Assert(k >= 0 && k < kRows && static_cast<size_t>(width) <= rowBytes_);
    return storage_.get() + planesAt_ + kPlanes * planePixels_ + static_cast<size_t>(k) * rowBytes_;
}

cv::Mat RegionPlanes::greyRows(int rows, int width) {
    CV_Assert(rows >= 0 && rows <= kGreyRows && static_cast<size_t>(width) <= rowBytes_);
    return cv::Mat(rows, width, CV_8UC1, storage_.get() + planesAt_ + kPlanes * planePixels_ + kRows * rowBytes_);
}

OutsideRows::OutsideRows(const cv::Mat& grownRows, uint8_t* counts, uint8_t* row)
    : grown_(grownRows), counts_(counts), row_(row) {
    const int cols = grown_.cols;
    std::fill(counts_, counts_ + cols, uint8_t{0});
    for (int y = 0; y < std::min(kGrowth, grown_.rows); ++y)
        slideCounts<true, false>(counts_, grown_.ptr<uint8_t>(y), nullptr, nullptr, cols);
}

OutsideRows::Window OutsideRows::step() {
    const int y = y_++, rows = grown_.rows;
    const uint8_t* add = y + kGrowth < rows ? grown_.ptr<uint8_t>(y + kGrowth) : nullptr;
    const uint8_t* drop = y - kGrowth - 1 >= 0 ? grown_.ptr<uint8_t>(y - kGrowth - 1) : nullptr;
    return {add, drop, counts_};
}

const uint8_t* OutsideRows::next() {
    const int cols = grown_.cols;
    const Window w = step();
    if (w.add && w.drop)
        slideCounts<true, true>(w.counts, w.add, w.drop, row_, cols);
    else if (w.add)
        slideCounts<true, false>(w.counts, w.add, w.drop, row_, cols);
    else if (w.drop)
        slideCounts<false, true>(w.counts, w.add, w.drop, row_, cols);
    else
        slideCounts<false, false>(w.counts, w.add, w.drop, row_, cols);
    return row_;
}

void fillOutline(cv::Mat& canvas, const std::vector<cv::Point>& outline, cv::Point origin, uint8_t value) {
    fillPolygon(canvas, outline, -origin, value);
}

void fillOutline(cv::Mat& canvas, const std::vector<cv::Point>& outline, cv::Point origin, uint8_t value,
                 PolygonFillScratch& scratch) {
    fillPolygon(canvas, outline, -origin, value, scratch);
}

StructureRegions structureRegions(const cv::Mat& image, const std::vector<cv::Point>& outline,
                                  RegionPlanes& planes, Regions wanted) {
    if (outline.empty()) throw std::invalid_argument("an empty outline has no region");
    const std::optional<cv::Rect> crop = cropInFrame(outline, image.size());
    if (!crop) throw std::out_of_range("an outline point lies outside the frame");

    CV_CheckType(image.type(), image.type() == CV_8UC3 || image.type() == CV_8UC4, "the frame must be BGR or BGRA");

    StructureRegions r;
    r.crop = *crop;
    const cv::Size size = r.crop.size();
    const cv::Point origin = r.crop.tl();
    r.frame = image(r.crop);

    cv::Mat mask = planes.plane(kGrown, size);
    clear(mask);
    fillOutline(mask, outline, origin, kMaskValue, planes.fillScratch());

    cv::Mat borderedBand = planes.plane(kBorderedBand, bordered(size));
    clear(borderedBand);
    r.band = borderedBand(cv::Rect(cv::Point(1, 1), size));
    const Stamped stamped = stampDots(r.band, outline, origin, planes);
    const RowColumns& bandExtents = stamped.extents;
    const RowColumns maskRows = maskRowsOf(stamped, outline, origin, size, planes);
    // Only whether the band has exactly two contours, and the second, matter.
    const Contours* bandContours =
        traceBorderedInPlace(borderedBand, cv::Point(0, 0), 2, planes.borderScratch());

    r.interior = planes.plane(kInterior, size);
    clear(r.interior);
    r.hasInterior = bandContours && bandContours->size() == 2;
    if (r.hasInterior) fillPolygon(r.interior, (*bandContours)[1], cv::Point(0, 0), 1, planes.fillScratch());

    if (wanted == Regions::kInteriorOnly) {
        r.filled = maskCount(mask, maskRows);
        r.inPlay = bandExtents;
        return r;
    }
    // The rows beyond the crop reach none of it and grow nothing.
    const RowColumns grownExtents =
        emptyExtents(planes, kGrownLo, kGrownHi, size.height, OutsideRows::kReach);
    r.filled = growRows(mask, maskRows, grownExtents);
    r.grownRows = mask;
    r.inPlay = inPlayOf(bandExtents, grownExtents, planes, size.height);
    return r;
}

}  // namespace orbelin
