#pragma once
// How an outline's grey values stand out from what surrounds it, where it
// lies and moved by a shift: the mean grey inside the outline minus the mean
// of the rest of its rectangle grown by a surround. Tissue echoes brighter
// than its surroundings, blood darker. The same measure judges whether the
// outlines follow the frame (outline_image.h) and whether they would follow
// it better moved (outline_shift.h).
#include "core/polygon_fill.h"

#include <opencv2/core/mat.hpp>

#include <cstdint>
#include <optional>
#include <vector>

namespace orbelin_assess {

class OutlineContrast {
public:
    // `outline` lies inside `grey`'s frame (every point). `surroundPx`: how
    // far the rectangle grows on every side; `reachPx`: the longest shift,
    // in x or y, that contrastAt will be asked for (0 for none).
    OutlineContrast(const cv::Mat& grey, const std::vector<cv::Point>& outline, int surroundPx, int reachPx,
                    orbelin::PolygonFillScratch& scratch);

    // A row's pixels from x0 up to, not including, x1 that the outline
    // encloses (its own included), in frame coordinates.
    struct Run {
        int y, x0, x1;
    };
    const std::vector<Run>& runs() const { return runs_; }
    int64_t enclosed() const { return enclosed_; }
    // Rows the contrast reads per shift: its cost.
    std::size_t rowsRead() const { return runs_.size(); }

    // The contrast with the outline and its rectangle moved by `shift`, both
    // cut to the frame; none when either part holds no pixel there.
    std::optional<double> contrastAt(cv::Point shift) const;

private:
    // The grey sum of a row's pixels [x0, x1) in frame coordinates, cut to
    // the frame, and their count.
    void addRow(int y, int x0, int x1, int64_t& sum, int64_t& count) const;
    // The same of a rectangle's pixels.
    void addRect(cv::Rect r, int64_t& sum, int64_t& count) const;

    std::vector<Run> runs_;
    int64_t enclosed_ = 0;
    cv::Rect around_;  // the grown rectangle, in frame coordinates (not cut)
    cv::Rect frame_;
    // Over region_ (around_ grown by the reach, cut to the frame), with
    // region_.width + 1 entries a row from 0: running sums along each row,
    // and the sums of the rectangles from region_'s corner (one row more).
    cv::Rect region_;
    std::vector<int64_t> sums_, areaSums_;
};

}  // namespace orbelin_assess
