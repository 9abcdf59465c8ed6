#include "gate/outputs/overlay_layout.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <sstream>

namespace orbelin_gate {

namespace {

constexpr double kReferenceRows = 480.0;
constexpr int kFont = cv::FONT_HERSHEY_SIMPLEX;
constexpr double kFontScale = 0.45;
constexpr double kMargin = 6.0;
constexpr double kRowGap = 6.0;       // between two lines of text
constexpr double kLegendSwatch = 22.0;
constexpr double kLegendGap = 18.0;   // between two legend entries on a row
constexpr double kSwatchStroke = 4.0; // the widest stroke a legend swatch draws
constexpr double kBackingOpacity = 0.6;
constexpr double kBackingPad = 3.0;   // a label's backing reaches this far beyond its text
const cv::Scalar kBand(24, 24, 24);

cv::Size textSize(const std::string& text, const Style& st, int* baseline) {
    return cv::getTextSize(text, kFont, st.font(), st.line(1), baseline);
}

void darken(cv::Mat& image, cv::Rect area) {
    area &= cv::Rect(0, 0, image.cols, image.rows);
    if (area.empty()) return;
    cv::Mat roi = image(area);
    roi.convertTo(roi, -1, 1.0 - kBackingOpacity);
}

std::vector<std::string> words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

}  // namespace

int Style::line(double thickness) const { return std::max(1, static_cast<int>(std::lround(thickness * scale))); }
double Style::font() const { return kFontScale * scale; }
int Style::px(double v) const { return static_cast<int>(std::lround(v * scale)); }

Style styleFor(cv::Size frame) { return Style{std::max(1.0, frame.height / kReferenceRows)}; }

OverlayCanvas::OverlayCanvas(const cv::Mat& frame, const std::vector<BandLine>& lines,
                             const std::vector<LegendEntry>& legend)
    : style_(styleFor(frame.size())), frame_(0, 0, frame.cols, frame.rows) {
    const int width = std::max(frame.cols, style_.px(kMinPictureWidth));
    bandWidth_ = width - 2 * style_.px(kMargin);
    const size_t lineCount = wrapped(lines).size();
    const size_t legendCount = legendRows(legend).size();
    const int band = 2 * style_.px(kMargin) + rowHeight() * static_cast<int>(lineCount + legendCount) +
                     (legendCount ? style_.px(kRowGap) : 0);
    picture_ = cv::Mat(frame.rows + band, width, CV_8UC3, kBand);
    frame.copyTo(picture_(frame_));
}

int OverlayCanvas::rowHeight() const {
    int baseline = 0;
    return textSize("Ag", style_, &baseline).height + baseline + style_.px(kRowGap);
}

void OverlayCanvas::record(const std::string& what, cv::Rect box) { elements_.push_back({what, box}); }

cv::Rect OverlayCanvas::labelBox(const std::string& text, cv::Point at) const {
    int baseline = 0;
    const cv::Size size = textSize(text, style_, &baseline);
    const int pad = style_.px(kBackingPad);
    return cv::Rect(at.x - pad, at.y - size.height - pad, size.width + 2 * pad, size.height + baseline + 2 * pad);
}

void OverlayCanvas::label(const std::string& text, cv::Point at, const cv::Scalar& colour) {
    cv::Rect box = labelBox(text, at);
    // Kept over the frame when it fits there, else within the picture.
    const cv::Rect within = box.width <= frame_.width && box.height <= frame_.height
                                ? frame_
                                : cv::Rect(0, 0, picture_.cols, picture_.rows);
    const int dx = std::clamp(box.x, within.x, std::max(within.x, within.br().x - box.width)) - box.x;
    const int dy = std::clamp(box.y, within.y, std::max(within.y, within.br().y - box.height)) - box.y;
    box += cv::Point(dx, dy);
    darken(picture_, box);
    cv::putText(picture_, text, at + cv::Point(dx, dy), kFont, style_.font(), colour, style_.line(1), cv::LINE_AA);
    record("label", box);
}

// Greedy wrapping by words; a word wider than the band is cut where it must be.
std::vector<OverlayCanvas::Placed> OverlayCanvas::wrapped(const std::vector<BandLine>& lines) const {
    std::vector<Placed> out;
    int baseline = 0;
    const auto fits = [&](const std::string& s) { return textSize(s, style_, &baseline).width <= bandWidth_; };
    for (const BandLine& line : lines) {
        std::string current;
        for (std::string w : words(line.text)) {
            if (fits(current.empty() ? w : current + " " + w)) {
                current = current.empty() ? w : current + " " + w;
                continue;
            }
            if (!current.empty()) out.push_back({current, line.colour});
            current.clear();
            while (!fits(w)) {
                size_t n = w.size() - 1;
                while (n > 1 && !fits(w.substr(0, n))) --n;
                out.push_back({w.substr(0, n), line.colour});
                w = w.substr(n);
            }
            current = w;
        }
        out.push_back({current, line.colour});  // an empty line keeps its row
    }
    return out;
}

int OverlayCanvas::legendEntryWidth(const LegendEntry& e) const {
    int baseline = 0;
    return style_.px(kLegendSwatch) + style_.px(kMargin) + textSize(e.text, style_, &baseline).width;
}

// Entries left to right, a new row where the next would not fit.
std::vector<std::vector<size_t>> OverlayCanvas::legendRows(const std::vector<LegendEntry>& legend) const {
    std::vector<std::vector<size_t>> rows;
    int used = 0;
    for (size_t i = 0; i < legend.size(); ++i) {
        const int w = legendEntryWidth(legend[i]);
        if (rows.empty() || used + style_.px(kLegendGap) + w > bandWidth_) {
            rows.emplace_back();
            used = -style_.px(kLegendGap);
        }
        rows.back().push_back(i);
        used += style_.px(kLegendGap) + w;
    }
    return rows;
}

void OverlayCanvas::drawBand(const std::vector<BandLine>& lines, const std::vector<LegendEntry>& legend) {
    const int margin = style_.px(kMargin), row = rowHeight();
    int baseline = 0;
    const int ascent = textSize("Ag", style_, &baseline).height;
    int top = frame_.height + margin;
    for (const Placed& p : wrapped(lines)) {
        const cv::Point at(margin, top + ascent);
        if (!p.text.empty()) {
            cv::putText(picture_, p.text, at, kFont, style_.font(), p.colour, style_.line(1), cv::LINE_AA);
            const cv::Size size = textSize(p.text, style_, &baseline);
            // Brackets reach a little above the letters' height; half the
            // gap between rows holds them.
            const int pad = style_.px(kRowGap) / 2;
            record("caption", cv::Rect(at.x - pad, at.y - size.height - pad, size.width + 2 * pad,
                                       size.height + baseline + 2 * pad));
        }
        top += row;
    }
    if (legend.empty()) return;
    top += style_.px(kRowGap);
    for (const std::vector<size_t>& entries : legendRows(legend)) {
        int x = margin;
        const int middle = top + (ascent + baseline) / 2;
        for (const size_t i : entries) {
            const LegendEntry& e = legend[i];
            const int swatch = style_.px(kLegendSwatch);
            e.swatch(picture_, cv::Point2d(x, middle), cv::Point2d(x + swatch, middle));
            cv::putText(picture_, e.text, {x + swatch + margin, top + ascent}, kFont, style_.font(),
                        cv::Scalar(255, 255, 255), style_.line(1), cv::LINE_AA);
            const int w = legendEntryWidth(e);
            // The swatch's strokes reach beyond the row by their own width.
            const int reach = style_.line(kSwatchStroke);
            record("legend", cv::Rect(x - reach, top - reach, w + 2 * reach, ascent + baseline + 2 * reach));
            x += w + style_.px(kLegendGap);
        }
        top += row;
    }
}

}  // namespace orbelin_gate
