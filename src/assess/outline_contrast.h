#pragma once
// How an outline's grey values stand out from what surrounds it, where it
// lies and moved by a shift: the mean grey inside the outline minus the mean
// of the rest of its rectangle grown by a surround. Tissue echoes brighter
// than its surroundings, blood darker. The same measure judges whether the
// outlines follow the frame (outline_image.h) and whether they would follow
// it better moved (outline_shift.h).
#include "assess/frame_grey.h"
#include "core/polygon_fill.h"

#include <opencv2/core/mat.hpp>

#include <cstdint>
#include <optional>
#include <vector>

namespace orbelin_assess {

// Sums of a frame's grey values over parts of rows and over rectangles, cut
// to the frame: read from the pixels (converted as read), or, within a
// region prepared for it, from running sums at a constant cost (8 bytes a
// pixel of the region).
class GreySums {
public:
    // `grey` must outlive it (a temporary, as one made from a cv::Mat, cannot).
    explicit GreySums(const FrameGrey& grey) : grey_(grey), frame_(0, 0, grey.cols(), grey.rows()) {}
    explicit GreySums(const FrameGrey&& grey) = delete;
    // Running sums over `region` (cut to the frame), replacing any before.
    void prepare(cv::Rect region);
    // Add the grey sum and the count of the pixels of a row from x0 up to,
    // not including, x1, or of a rectangle, cut to the frame. Within a
    // prepared region when one is.
    void addRow(int y, int x0, int x1, int64_t& sum, int64_t& count) const;
    void addRect(cv::Rect r, int64_t& sum, int64_t& count) const;

    // Whether `r` lies wholly within a prepared region (so within the frame).
    bool covers(cv::Rect r) const { return !region_.empty() && (r & region_) == r; }
    // A column of row sums: the sign times the sum, over rows y0 up to, not
    // including, y1, of each row's grey sum from the region's left edge up
    // to, not including, x. A row's pixels from x0 to x1 are its column at
    // x1 less its column at x0, and run ends at one x in consecutive rows
    // share one column, two reads of the rectangle sums.
    struct Column {
        int x, y0, y1;
        int64_t sign;
    };
    // The sum of `columns` moved by `shift`; the moved columns must lie
    // within the prepared region (covers()).
    int64_t columnsSum(const std::vector<Column>& columns, cv::Point shift) const;

private:
    const FrameGrey& grey_;
    cv::Rect frame_;
    // region_.width + 1 entries a row, from 0, and a row more: the sums of
    // the rectangles from region_'s corner; a row's running sums are the
    // steps from one row of them to the next.
    cv::Rect region_;
    std::vector<int64_t> areaSums_;
};

class OutlineContrast {
public:
    // `outline`: its points (not empty); `surroundPx`: how far its
    // rectangle grows on every side.
    OutlineContrast(const std::vector<cv::Point>& outline, int surroundPx, orbelin::PolygonFillScratch& scratch);

    // A row's pixels from x0 up to, not including, x1 that the outline
    // encloses (its own included), in frame coordinates.
    struct Run {
        int y, x0, x1;
    };
    const std::vector<Run>& runs() const { return runs_; }
    int64_t enclosed() const { return enclosed_; }
    // The grown rectangle, in frame coordinates (not cut to the frame).
    cv::Rect around() const { return around_; }

    // The contrast with the outline and its rectangle moved by `shift`, both
    // cut to the frame; none when either part holds no pixel there. `sums`
    // must be prepared over the moved rectangle, if prepared at all.
    std::optional<double> contrastAt(cv::Point shift, const GreySums& sums) const;

private:
    std::vector<Run> runs_;
    int64_t enclosed_ = 0;
    cv::Rect around_;
    // The runs as columns of their ends, and the rectangle holding the runs:
    // moved within a prepared region, the inside is summed from the columns,
    // with every pixel in the frame.
    std::vector<GreySums::Column> columns_;
    cv::Rect runBox_;
};

}  // namespace orbelin_assess
