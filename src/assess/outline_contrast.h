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
// region prepared for it, from running sums at a constant cost (16 bytes a
// pixel of the region).
class GreySums {
public:
    explicit GreySums(const FrameGrey& grey) : grey_(grey), frame_(0, 0, grey.cols(), grey.rows()) {}
    // Running sums over `region` (cut to the frame), replacing any before.
    void prepare(cv::Rect region);
    // Add the grey sum and the count of the pixels of a row from x0 up to,
    // not including, x1, or of a rectangle, cut to the frame. Within a
    // prepared region when one is.
    void addRow(int y, int x0, int x1, int64_t& sum, int64_t& count) const;
    void addRect(cv::Rect r, int64_t& sum, int64_t& count) const;

private:
    const FrameGrey& grey_;
    cv::Rect frame_;
    // region_.width + 1 entries a row, from 0: running sums along each row,
    // and the sums of the rectangles from region_'s corner (a row more).
    cv::Rect region_;
    std::vector<int64_t> rowSums_, areaSums_;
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
};

}  // namespace orbelin_assess
