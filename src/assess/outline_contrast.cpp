#include "assess/outline_contrast.h"

#include "core/point_bounds.h"

#include <algorithm>

namespace orbelin_assess {

void GreySums::prepare(cv::Rect region) {
    region_ = region & frame_;
    const cv::Mat& grey = grey_.withRows(region_.y, region_.y + region_.height - 1);
    const std::size_t stride = static_cast<std::size_t>(region_.width) + 1;
    rowSums_.assign(stride * static_cast<std::size_t>(region_.height), 0);
    areaSums_.assign(stride * (static_cast<std::size_t>(region_.height) + 1), 0);
    for (int y = 0; y < region_.height; ++y) {
        const uint8_t* g = grey.ptr<uint8_t>(region_.y + y) + region_.x;
        int64_t* s = rowSums_.data() + stride * static_cast<std::size_t>(y);
        const int64_t* above = areaSums_.data() + stride * static_cast<std::size_t>(y);
        int64_t* area = areaSums_.data() + stride * (static_cast<std::size_t>(y) + 1);
        for (int x = 0; x < region_.width; ++x) {
            s[x + 1] = s[x] + g[x];
            area[x + 1] = above[x + 1] + s[x + 1];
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
    const int64_t* s =
        rowSums_.data() + (static_cast<std::size_t>(region_.width) + 1) * static_cast<std::size_t>(y - region_.y);
    sum += s[x1 - region_.x] - s[x0 - region_.x];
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
    around_ = cv::Rect(box.x - surroundPx, box.y - surroundPx, box.width + 2 * surroundPx,
                       box.height + 2 * surroundPx);
}

std::optional<double> OutlineContrast::contrastAt(cv::Point shift, const GreySums& sums) const {
    int64_t insideSum = 0, inside = 0, boxSum = 0, inBox = 0;
    for (const Run& r : runs_) sums.addRow(r.y + shift.y, r.x0 + shift.x, r.x1 + shift.x, insideSum, inside);
    sums.addRect(around_ + shift, boxSum, inBox);
    // The outline lies inside its rectangle, so what is left of the
    // rectangle is what surrounds it.
    const int64_t around = inBox - inside;
    if (inside == 0 || around == 0) return std::nullopt;
    return static_cast<double>(insideSum) / static_cast<double>(inside) -
           static_cast<double>(boxSum - insideSum) / static_cast<double>(around);
}

}  // namespace orbelin_assess
