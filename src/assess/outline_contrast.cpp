#include "assess/outline_contrast.h"

#include "core/point_bounds.h"

#include <algorithm>
#include <cstddef>

namespace orbelin_assess {

void GreySums::prepare(cv::Rect region) {
    region_ = region & frame_;
    const cv::Mat& grey = grey_.withRows(region_.y, region_.y + region_.height - 1);
    const std::size_t stride = static_cast<std::size_t>(region_.width) + 1;
    areaSums_.assign(stride * (static_cast<std::size_t>(region_.height) + 1), 0);
    for (int y = 0; y < region_.height; ++y) {
        const uint8_t* g = grey.ptr<uint8_t>(region_.y + y) + region_.x;
        const int64_t* above = areaSums_.data() + stride * static_cast<std::size_t>(y);
        int64_t* area = areaSums_.data() + stride * (static_cast<std::size_t>(y) + 1);
        int64_t row = 0;
        for (int x = 0; x < region_.width; ++x) {
            row += g[x];
            area[x + 1] = above[x + 1] + row;
        }
    }
}

void GreySums::addRow(int y, int x0, int x1, int64_t& sum, int64_t& count) const {
    if (y < frame_.y || y >= frame_.y + frame_.height) return;
    x0 = std::max(x0, frame_.x);
    x1 = std::min(x1, frame_.x + frame_.width);
    if (x1 <= x0) return;
    count += x1 - x0;
    if (region_.empty()) {
        const uint8_t* g = grey_.withRows(y, y).ptr<uint8_t>(y);
        for (int x = x0; x < x1; ++x) sum += g[x];
        return;
    }
    // The row's sums up to x1 and x0: each the rectangle sums' step from its row to the next.
    const std::size_t stride = static_cast<std::size_t>(region_.width) + 1;
    const int64_t* above = areaSums_.data() + stride * static_cast<std::size_t>(y - region_.y);
    const int64_t* below = above + stride;
    const std::size_t i0 = static_cast<std::size_t>(x0 - region_.x), i1 = static_cast<std::size_t>(x1 - region_.x);
    sum += (below[i1] - above[i1]) - (below[i0] - above[i0]);
}

void GreySums::addRect(cv::Rect r, int64_t& sum, int64_t& count) const {
    r &= frame_;
    if (r.empty()) return;
    if (region_.empty()) {
        for (int y = r.y; y < r.y + r.height; ++y) addRow(y, r.x, r.x + r.width, sum, count);
        return;
    }
    const std::size_t stride = static_cast<std::size_t>(region_.width) + 1;
    const auto at = [&](int x, int y) {
        return areaSums_[stride * static_cast<std::size_t>(y - region_.y) + static_cast<std::size_t>(x - region_.x)];
    };
    sum += at(r.x + r.width, r.y + r.height) - at(r.x, r.y + r.height) - at(r.x + r.width, r.y) + at(r.x, r.y);
    count += static_cast<int64_t>(r.width) * r.height;
}

int64_t GreySums::columnsSum(const std::vector<Column>& columns, cv::Point shift) const {
    const std::ptrdiff_t stride = static_cast<std::ptrdiff_t>(region_.width) + 1;
    const std::ptrdiff_t dx = std::ptrdiff_t{shift.x} - region_.x, dy = std::ptrdiff_t{shift.y} - region_.y;
    const int64_t* at = areaSums_.data();
    int64_t sum = 0;
    for (const Column& c : columns) {
        const std::ptrdiff_t x = c.x + dx;
        sum += c.sign * (at[stride * (c.y1 + dy) + x] - at[stride * (c.y0 + dy) + x]);
    }
    return sum;
}

OutlineContrast::OutlineContrast(const std::vector<cv::Point>& outline, int surroundPx,
                                 orbelin::PolygonFillScratch& scratch) {
    const orbelin::PointBounds b = orbelin::boundsOf(outline);
    const cv::Rect box(cv::Point(b.left, b.top), cv::Point(b.right + 1, b.bottom + 1));
    cv::Mat mask(box.size(), CV_8UC1, cv::Scalar(0));
    orbelin::fillPolygon(mask, outline, -box.tl(), 1, scratch);
    for (int y = 0; y < mask.rows; ++y) {
        const uint8_t* in = mask.ptr<uint8_t>(y);
        for (int x = 0; x < mask.cols;) {
            if (!in[x]) {
                ++x;
                continue;
            }
            const int start = x;
            while (x < mask.cols && in[x]) ++x;
            runs_.push_back({box.y + y, box.x + start, box.x + x});
            enclosed_ += x - start;
        }
    }
    // A row's run ends rise in x, so each meets the columns ending at the
    // row before (`previous`, rising in x too) in one pass.
    std::vector<std::size_t> previous, current;
    std::size_t next = 0;
    int row = 0;
    const auto end = [&](int x, int y, int64_t sign) {
        while (next < previous.size() && columns_[previous[next]].x < x) ++next;
        if (next < previous.size() && columns_[previous[next]].x == x && columns_[previous[next]].sign == sign) {
            columns_[previous[next]].y1 = y + 1;
            current.push_back(previous[next]);
            return;
        }
        current.push_back(columns_.size());
        columns_.push_back({x, y, y + 1, sign});
    };
    for (const Run& r : runs_) {
        if (current.empty() || r.y != row) {
            previous.swap(current);
            if (r.y != row + 1) previous.clear();
            current.clear();
            next = 0;
            row = r.y;
        }
        end(r.x0, r.y, -1);
        end(r.x1, r.y, 1);
        const cv::Rect run(r.x0, r.y, r.x1 - r.x0, 1);
        runBox_ = runBox_.empty() ? run : runBox_ | run;
    }
    around_ = cv::Rect(box.x - surroundPx, box.y - surroundPx, box.width + 2 * surroundPx,
                       box.height + 2 * surroundPx);
}

std::optional<double> OutlineContrast::contrastAt(cv::Point shift, const GreySums& sums) const {
    int64_t insideSum = 0, inside = 0, boxSum = 0, inBox = 0;
    // Integer sums: the same from the columns as from the runs.
    if (!runs_.empty() && sums.covers(runBox_ + shift)) {
        insideSum = sums.columnsSum(columns_, shift);
        inside = enclosed_;
    } else {
        for (const Run& r : runs_) sums.addRow(r.y + shift.y, r.x0 + shift.x, r.x1 + shift.x, insideSum, inside);
    }
    sums.addRect(around_ + shift, boxSum, inBox);
    // The outline lies inside its rectangle, so what is left of the
    // rectangle is what surrounds it.
    const int64_t around = inBox - inside;
    if (inside == 0 || around == 0) return std::nullopt;
    return static_cast<double>(insideSum) / static_cast<double>(inside) -
           static_cast<double>(boxSum - insideSum) / static_cast<double>(around);
}

}  // namespace orbelin_assess
